#pragma once

#include <QString>

namespace quorvel {

// The way a language-model request goes, chosen from its model id.
enum class ChatRoute {
    Anthropic,    // Anthropic's Messages API
    Gemini,       // Gemini's generate-content API
    Groq,         // Groq's chat completions
    OpenAIClient, // OpenAIAPI::streamChat, which serves the OpenAI and DeepSeek models
};

// The first of these case-sensitive tests that holds decides: the id
// contains "claude" (Anthropic); contains "gemini" (Gemini); contains
// "llama", or begins with "meta-llama/", "openai/gpt-oss" or "qwen/" (Groq);
// any other id goes to the OpenAI client.
ChatRoute chatRouteForModelId(const QString &modelId);

} // namespace quorvel
