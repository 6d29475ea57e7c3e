/*
 * Builds the Gemini service from the provider settings at construction.
 */
#include "GeminiAPI.h"

namespace quorvel {

GeminiAPI::GeminiAPI(const ProviderSettings &settings)
    : m_geminiService(settings)
{
}

} // namespace quorvel
