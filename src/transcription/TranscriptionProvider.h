#pragma once

#include <QString>

namespace quorvel {

// Who transcribes a recording: the on-device engine, OpenAI, or Groq with
// one of its Whisper models.
struct TranscriptionProvider
{
    enum class Kind { OnDevice, OpenAI, Groq };

    Kind kind = Kind::OpenAI;
    QString groqModel; // set for Groq only

    // The on-device engine when `defaultLocalModel` is on, whatever the
    // cloud choice; otherwise the stored cloud choice, matched exactly
    // (letter case included); any other text means OpenAI.
    static TranscriptionProvider choose(bool defaultLocalModel, const QString &cloudChoice);

    bool operator==(const TranscriptionProvider &) const = default;
};

} // namespace quorvel
