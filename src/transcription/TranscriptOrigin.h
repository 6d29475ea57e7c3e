#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// The model that made a transcript. A message keeps no model in the store,
// so this computer remembers it under the transcript message's id (in the
// preferences); a transcript made elsewhere, or before this was kept, names
// no model.
struct TranscriptOrigin
{
    static const QString onDeviceProvider; // "On-device"

    QString modelId;
    QString modelName;
    QString provider;

    // The on-device engine's model, by its folder name:
    // "openai_whisper-tiny.en" is named "Whisper tiny.en".
    static TranscriptOrigin onDevice(const QString &modelFolder);
    // The cloud choice (a TranscriptionModel raw value; any other text is
    // OpenAI, as for the run): its raw value, its title and its service.
    static TranscriptOrigin cloud(const QString &cloudChoice);

    void rememberFor(const QString &messageId) const;
    static std::optional<TranscriptOrigin> recalled(const QString &messageId);

    bool isOnDevice() const { return provider == onDeviceProvider; }
    bool operator==(const TranscriptOrigin &) const = default;
};

} // namespace quorvel
