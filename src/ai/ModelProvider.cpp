#include "ModelProvider.h"

#include "ModelPreferenceManager.h"

namespace quorvel {

QString modelProviderDisplayName(ModelProvider provider)
{
    switch (provider) {
    case ModelProvider::Anthropic:
        return QStringLiteral("Anthropic");
    case ModelProvider::OpenAI:
        return QStringLiteral("OpenAI");
    case ModelProvider::Google:
        return QStringLiteral("Google");
    case ModelProvider::DeepSeek:
        return QStringLiteral("DeepSeek");
    case ModelProvider::Groq:
        return QStringLiteral("Groq");
    case ModelProvider::Other:
        return QStringLiteral("Other");
    }
    Q_UNREACHABLE();
}

ModelProvider providerForModelId(const QString &modelId)
{
    const std::optional<AIModelInfo> entry = ModelPreferenceManager::catalogueEntry(modelId);
    return entry ? entry->vendor : ModelProvider::Other;
}

} // namespace quorvel
