#pragma once

#include "platform/providers/ProviderId.h"

#include <QString>

#include <optional>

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
    // The cloud service that transcribes: Groq for Groq, else OpenAI.
    ProviderId service() const;

    bool operator==(const TranscriptionProvider &) const = default;
};

} // namespace quorvel
