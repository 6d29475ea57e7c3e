#pragma once

#include "GeminiRequest.h"
#include "ProviderConnection.h"

namespace quorvel {

// Gemini's generate-content call at /v1beta/models/<model>:generateContent,
// not streamed.
class GeminiService
{
public:
    using Duration = ProviderConnection::Duration;

    explicit GeminiService(const ProviderSettings &settings);

    // Sends the request and reads the reply. A reply without any candidate
    // (a prompt the provider refused, say) is a failure, not an empty answer:
    // it throws AppError, as does a failed call; `wait` is the inactivity
    // timeout.
    QCoro::Task<GeminiReply> generateContent(const GeminiRequest &request, Duration wait) const;

private:
    ProviderConnection m_connection;
};

} // namespace quorvel
