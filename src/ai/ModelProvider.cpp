#include "ModelProvider.h"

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
    const struct
    {
        const char *marker;
        ModelProvider provider;
    } rules[] = {
        {"claude", ModelProvider::Anthropic}, {"gpt", ModelProvider::OpenAI},     {"gemini", ModelProvider::Google},
        {"deepseek", ModelProvider::DeepSeek}, {"llama", ModelProvider::Groq},
    };
    for (const auto &rule : rules) {
        if (modelId.contains(QLatin1String(rule.marker)))
            return rule.provider;
    }
    return ModelProvider::Other;
}

} // namespace quorvel
