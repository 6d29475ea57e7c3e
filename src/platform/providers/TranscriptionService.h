#pragma once

#include "ProviderConnection.h"

#include <QIODevice>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel {

// An audio transcription request. Only the fields the application sets
// exist; every other field of the API is left out.
struct TranscriptionRequest
{
    // The file, open for reading: read piece by piece while it is uploaded.
    std::shared_ptr<QIODevice> audio;
    QString fileName; // the name the upload carries
    QString model;
    QString responseFormat;
    QStringList timestampGranularities; // sent as repeated "timestamp_granularities[]" fields
};

// The transcription call of OpenAI (/v1/audio/transcriptions) and Groq
// (/openai/v1/audio/transcriptions): one multipart/form-data upload.
class TranscriptionService
{
public:
    static TranscriptionService openAI(const ProviderSettings &settings);
    static TranscriptionService groq(const ProviderSettings &settings);

    ProviderId provider() const { return m_connection.provider(); }

    // Uploads the audio and returns the reply's "text"; none when the reply
    // has no text. Throws AppError when the call fails or the reply cannot be
    // read (the inactivity timeout restarts while the upload makes progress).
    QCoro::Task<std::optional<QString>> transcribe(const TranscriptionRequest &request, CallTimeouts timeouts) const;

private:
    TranscriptionService(ProviderId provider, QString apiPath, const ProviderSettings &settings);

    ProviderConnection m_connection;
    QString m_apiPath;
};

} // namespace quorvel
