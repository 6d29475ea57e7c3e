#include "ChatRoute.h"

namespace quorvel {

ChatRoute chatRouteForModelId(const QString &modelId)
{
    if (modelId.contains(QLatin1String("claude")))
        return ChatRoute::Anthropic;
    if (modelId.contains(QLatin1String("gemini")))
        return ChatRoute::Gemini;
    // "llama" also covers every "meta-llama/" id.
    if (modelId.contains(QLatin1String("llama")) || modelId.startsWith(QLatin1String("openai/gpt-oss"))
        || modelId.startsWith(QLatin1String("qwen/")))
        return ChatRoute::Groq;
    return ChatRoute::OpenAIClient;
}

} // namespace quorvel
