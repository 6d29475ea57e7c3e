#pragma once

#include "platform/providers/GeminiService.h"

namespace quorvel {

// Holds the Gemini service for the message service, which builds and sends
// its Gemini requests itself.
class GeminiAPI
{
public:
    explicit GeminiAPI(const ProviderSettings &settings);

    const GeminiService &geminiService() const { return m_geminiService; }

private:
    GeminiService m_geminiService;
};

} // namespace quorvel
