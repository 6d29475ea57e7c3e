#include "ProviderId.h"

namespace quorvel {

QString providerName(ProviderId provider)
{
    switch (provider) {
    case ProviderId::OpenAI:
        return QStringLiteral("OpenAI");
    case ProviderId::Anthropic:
        return QStringLiteral("Anthropic");
    case ProviderId::Gemini:
        return QStringLiteral("Gemini");
    case ProviderId::DeepSeek:
        return QStringLiteral("DeepSeek");
    case ProviderId::Groq:
        return QStringLiteral("Groq");
    }
    Q_UNREACHABLE();
}

QString providerServiceDomain(ProviderId provider)
{
    return providerName(provider) + QStringLiteral("Service");
}

QString providerEnvironmentStem(ProviderId provider)
{
    return providerName(provider).toUpper();
}

} // namespace quorvel
