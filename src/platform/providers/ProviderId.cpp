/*
 * Keeps the providers' names in one table and derives the error domains and environment stems from
 * it, so changing a spelling also changes the settings section, the secret store entry and the
 * variables read.
 */
#include "ProviderId.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable names(std::array<RawValueEntry<ProviderId>, allProviders.size()>{{
    {ProviderId::OpenAI, "OpenAI"},
    {ProviderId::Anthropic, "Anthropic"},
    {ProviderId::Gemini, "Gemini"},
    {ProviderId::DeepSeek, "DeepSeek"},
    {ProviderId::Groq, "Groq"},
}});

} // namespace

QString providerName(ProviderId provider)
{
    return names.rawValue(provider);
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
