#pragma once

#include <QString>

namespace quorvel {

// The provider a model id belongs to, as replies are labelled with it.
enum class ModelProvider { Anthropic, OpenAI, Google, DeepSeek, Groq, Other };

// "Anthropic", "OpenAI", "Google", "DeepSeek", "Groq", "Other": stored with each AI reply.
QString modelProviderDisplayName(ModelProvider provider);

// The provider named by a model id: the first of these case-sensitive tests
// that holds decides: contains "claude" (Anthropic), "gpt" (OpenAI),
// "gemini" (Google), "deepseek" (DeepSeek), "llama" (Groq); else Other.
// This labels replies; where a request is sent is chatRouteForModelId's.
ModelProvider providerForModelId(const QString &modelId);

} // namespace quorvel
