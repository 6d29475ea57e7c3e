#pragma once

#include <QString>

#include <array>

namespace quorvel {

// The hosted AI providers the application talks to. Each has its own key,
// service URL, API paths and wire format.
enum class ProviderId { OpenAI, Anthropic, Gemini, DeepSeek, Groq };

inline constexpr std::array<ProviderId, 5> allProviders = {
    ProviderId::OpenAI, ProviderId::Anthropic, ProviderId::Gemini, ProviderId::DeepSeek, ProviderId::Groq,
};

// "OpenAI", "Anthropic", ...: the name used in settings sections and in error texts.
QString providerName(ProviderId provider);

// The error domain of the provider's service, e.g. "OpenAIService".
QString providerServiceDomain(ProviderId provider);

// The upper-case stem of the provider's environment variables, e.g. "OPENAI"
// for QUORVEL_OPENAI_KEY and QUORVEL_OPENAI_URL.
QString providerEnvironmentStem(ProviderId provider);

} // namespace quorvel
