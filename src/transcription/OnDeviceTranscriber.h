#pragma once

#include "platform/speech/TranscriptionProgress.h"

#include <QString>

#include <qcorotask.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quorvel {

class SpeechEngine;

// The two steps of an on-device transcription of one file, both on the
// thread pool and both stopped by the run's cancel flag: loading its audio
// (16 kHz mono) and transcribing it with the fixed decoding options into
// one merged text.
class OnDeviceTranscriber
{
public:
    // Throws AppError (domain "AudioDecoder") when the file cannot be read or
    // holds no audio ("no audio in <file name>").
    static QCoro::Task<std::vector<float>> loadSamples(QString path, std::shared_ptr<std::atomic_bool> cancelled);
    // Throws AppError (domain "SpeechEngine") when the engine fails or is cancelled.
    static QCoro::Task<QString> transcribe(std::shared_ptr<SpeechEngine> engine, std::vector<float> samples,
                                           ProgressCallback progress, std::shared_ptr<std::atomic_bool> cancelled);
};

} // namespace quorvel
