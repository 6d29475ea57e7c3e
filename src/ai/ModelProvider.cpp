/*
 * Gives a provider its display name from a constexpr table and finds a model's provider through
 * the catalogue of ModelPreferenceManager.
 */
#include "ModelProvider.h"

#include "ModelPreferenceManager.h"
#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

constexpr RawValueTable providers(std::array<RawValueEntry<ModelProvider>, 6>{{
    {ModelProvider::Anthropic, "Anthropic"},
    {ModelProvider::OpenAI, "OpenAI"},
    {ModelProvider::Google, "Google"},
    {ModelProvider::DeepSeek, "DeepSeek"},
    {ModelProvider::Groq, "Groq"},
    {ModelProvider::Other, "Other"},
}});

} // namespace

QString modelProviderDisplayName(ModelProvider provider)
{
    return providers.rawValue(provider);
}

ModelProvider providerForModelId(const QString &modelId)
{
    const std::optional<AIModelInfo> entry = ModelPreferenceManager::catalogueEntry(modelId);
    // The vendor comes from the entry, not from the id's text: a prefix such as "openai/" decides
    // nothing here.
    return entry ? entry->vendor : ModelProvider::Other;
}

} // namespace quorvel
