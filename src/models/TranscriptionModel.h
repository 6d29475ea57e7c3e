#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The cloud transcription choice, stored (in preferences) as its raw value.
enum class TranscriptionModel { openAI, groqWhisperV3Large, groqWhisperV3Turbo };

// "OpenAI", "Groq Whisper V3 Large", "Groq Whisper Large v3 Turbo".
QString rawValue(TranscriptionModel model);
// The name menus show: "OpenAI Transcribe", "Groq Whisper V3 Large",
// "Groq Whisper V3 Turbo".
QString title(TranscriptionModel model);
// Exact match only: case and spaces count.
std::optional<TranscriptionModel> transcriptionModelFromRawValue(const QString &text);
const QList<TranscriptionModel> &allTranscriptionModels();

size_t qHash(TranscriptionModel model, size_t seed = 0);

} // namespace quorvel
