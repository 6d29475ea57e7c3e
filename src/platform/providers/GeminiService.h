#pragma once

#include "GeminiRequest.h"
#include "ProviderConnection.h"

namespace quorvel {

// Gemini's generate-content call at /v1beta/models/<model>:generateContent,
// not streamed.
class GeminiService
{
public:
    explicit GeminiService(const ProviderSettings &settings);

    // Sends the request and reads the reply. A reply without any candidate
    // (a prompt the provider refused, say) is a failure, not an empty answer:
    // it throws AppError, as does a failed call.
    QCoro::Task<GeminiReply> generateContent(const GeminiRequest &request, CallTimeouts timeouts) const;

private:
    ProviderConnection m_connection;
};

} // namespace quorvel
