#pragma once

#include "platform/providers/AnthropicRequest.h"
#include "platform/providers/CallTimeouts.h"
#include "platform/providers/ChatCompletionRequest.h"
#include "platform/providers/GeminiRequest.h"

#include <chrono>
#include <optional>

namespace quorvel {

// The requests the application sends to each provider, built in one place so
// that the clients and the message service send the same thing. Photos for
// Anthropic and Gemini arrive as JPEG data already made small enough for a
// request (compressImagesForUpload), those for the OpenAI chat as JPEG data
// URLs (jpegDataUrls): both encoded off the main thread.
class ProviderRequests
{
public:
    // The timeouts of the calls. Inactivity: 90 s for the streamed OpenAI
    // chat, 60 s for every other call. Deadline: 10 minutes for a chat
    // (8192 tokens stream in well under that), 20 for an upload of up to
    // 25 MiB of audio.
    static constexpr CallTimeouts standardTimeouts{std::chrono::seconds(60), std::chrono::minutes(10)};
    static constexpr CallTimeouts openAIChatTimeouts{std::chrono::seconds(90), std::chrono::minutes(10)};
    static constexpr CallTimeouts transcriptionTimeouts{std::chrono::seconds(60), std::chrono::minutes(20)};
    static constexpr int maxOutputTokens = 8192;

    static QString meetingAssistantPrompt();
    static QString workerAssistantPrompt();
    static QString documentAssistantText();

    // The meeting-assistant prompt as system text, the prompt, then one image
    // block per JPEG.
    static AnthropicRequest anthropicChat(const QString &modelId, const QString &prompt,
                                          const QList<QByteArray> &jpegImages);
    // The document-assistant text, the prompt and the PDF as content blocks; no system text.
    static AnthropicRequest anthropicDocument(const QByteArray &pdf, const QString &prompt, const QString &modelId);
    // The meeting-assistant prompt and the prompt as text parts, then one
    // inline JPEG part per image; safety settings as GeminiRequest sets them.
    static GeminiRequest gemini(const QString &modelId, const QString &prompt, const QList<QByteArray> &jpegImages);
    // One user message with the prompt as plain text.
    static ChatCompletionRequest groqChat(const QString &modelId, const QString &prompt);
    // With image URLs (an empty list when images were attached but none
    // could be encoded): the worker-assistant prompt as a system message of
    // one text part, then a user message of the prompt and one part per URL.
    // Without (no images attached): one user message with the prompt as plain text.
    static ChatCompletionRequest openAIChat(const QString &modelId, const QString &prompt,
                                            const std::optional<QList<QString>> &imageUrls);
    // The worker-assistant prompt as system message and the prompt as user message, plain text.
    static ChatCompletionRequest deepSeekChat(const QString &modelId, const QString &prompt);
};

} // namespace quorvel
