#pragma once

#include "platform/speech/TranscriptionResult.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class AudioRecorder;
class SpeechEngine;

// Fields of a live speech recognizer, without operations; nothing creates it
// yet. The recognizer is the on-device engine, a request the audio samples
// handed to it, the task its running transcription, and the audio engine the
// microphone capture.
struct SpeechRecognitionManager
{
    QString transcribedText;
    bool isRecognizing = false;
    QList<QLocale> availableLocales;
    QLocale selectedLocale;
    std::shared_ptr<SpeechEngine> recognizer;
    std::optional<std::vector<float>> recognitionRequest;
    std::optional<QCoro::Task<std::vector<TranscriptionResult>>> recognitionTask;
    std::shared_ptr<AudioRecorder> audioEngine;
};

} // namespace quorvel
