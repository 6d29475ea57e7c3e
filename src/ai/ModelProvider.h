#pragma once

#include <QString>

namespace quorvel {

// The provider a model belongs to, as replies are labelled with it.
enum class ModelProvider { Anthropic, OpenAI, Google, DeepSeek, Groq, Other };

// "Anthropic", "OpenAI", "Google", "DeepSeek", "Groq", "Other": stored with each AI reply.
QString modelProviderDisplayName(ModelProvider provider);

// The vendor of the model's catalogue entry; Other for an id the catalogue
// does not hold. This labels replies; where a request is sent is the
// entry's route (chatRouteForModelId).
ModelProvider providerForModelId(const QString &modelId);

} // namespace quorvel
