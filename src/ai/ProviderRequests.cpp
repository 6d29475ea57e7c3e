/*
 * Builds provider requests from a model id, a prompt and encoded attachments, without sending
 * anything or keeping state. The builders differ mainly in where the instructions go: a system
 * field for an Anthropic chat, leading content for an Anthropic document and for Gemini, a system
 * message for DeepSeek and for OpenAI with images. Groq, and OpenAI without images, get the user's
 * prompt alone.
 */
#include "ProviderRequests.h"

namespace quorvel {

QString ProviderRequests::meetingAssistantPrompt()
{
    return QStringLiteral(
        "<system>You are the helpful and clever meeting assistant. The users will share the transcription of their "
        "meetings, asking to prepare material such as meeting minutes, executive summaries, etc. in which you "
        "excel.</system>");
}

QString ProviderRequests::workerAssistantPrompt()
{
    return QStringLiteral("<system>You are the helpful and clever worker' assistant. The users will provide you "
                          "meetings transcriptions, asking you to generate usefull content for their tasks.</system>");
}

QString ProviderRequests::documentAssistantText()
{
    return QStringLiteral("<system>You are a helpful meeting assistant analyzing a document for workers.</system>");
}

AnthropicRequest ProviderRequests::anthropicChat(const QString &modelId, const QString &prompt,
                                                 const QList<QByteArray> &jpegImages)
{
    // The prompt is the first content block and the images follow it: two JPEGs make three blocks.
    AnthropicRequest request{
        modelId, maxOutputTokens, meetingAssistantPrompt(), {AnthropicContentBlock::makeText(prompt)}};
    for (const QByteArray &jpeg : jpegImages)
        request.userContent.append(AnthropicContentBlock::makeJpegImage(jpeg));
    return request;
}

AnthropicRequest ProviderRequests::anthropicDocument(const QByteArray &pdf, const QString &prompt,
                                                     const QString &modelId)
{
    // The unset third field is the system text; the instructions travel as the first content block
    // instead.
    return AnthropicRequest{modelId,
                            maxOutputTokens,
                            std::nullopt,
                            {AnthropicContentBlock::makeText(documentAssistantText()),
                             AnthropicContentBlock::makeText(prompt), AnthropicContentBlock::makePdfDocument(pdf)}};
}

GeminiRequest ProviderRequests::gemini(const QString &modelId, const QString &prompt,
                                       const QList<QByteArray> &jpegImages)
{
    GeminiRequest request;
    request.model = modelId;
    // The instructions take the first part and the prompt the second, so two images make four
    // parts in all.
    request.parts = {GeminiPart::makeText(meetingAssistantPrompt()), GeminiPart::makeText(prompt)};
    for (const QByteArray &jpeg : jpegImages)
        request.parts.append(GeminiPart::makeInlineData(QStringLiteral("image/jpeg"), jpeg));
    return request;
}

ChatCompletionRequest ProviderRequests::groqChat(const QString &modelId, const QString &prompt)
{
    return ChatCompletionRequest{modelId, {ChatMessage{QStringLiteral("user"), prompt}}};
}

ChatCompletionRequest ProviderRequests::openAIChat(const QString &modelId, const QString &prompt,
                                                   const std::optional<QList<QString>> &imageUrls)
{
    // Tests whether a list was given, not whether it is empty: an empty one goes on and yields a
    // system message and a user message with the prompt as its single part.
    if (!imageUrls)
        return ChatCompletionRequest{modelId, {ChatMessage{QStringLiteral("user"), prompt}}};
    QList<ChatContentPart> parts{ChatContentPart::makeText(prompt)};
    for (const QString &url : *imageUrls)
        parts.append(ChatContentPart::makeImageUrl(url, QStringLiteral("auto")));
    // Both messages hold content parts here, while the branch above sends a plain string.
    const ChatMessage system{QStringLiteral("system"),
                             QList<ChatContentPart>{ChatContentPart::makeText(workerAssistantPrompt())}};
    return ChatCompletionRequest{modelId, {system, ChatMessage{QStringLiteral("user"), parts}}};
}

ChatCompletionRequest ProviderRequests::deepSeekChat(const QString &modelId, const QString &prompt)
{
    // Instructions come before the prompt, both as plain strings, so this request carries no
    // image.
    return ChatCompletionRequest{
        modelId,
        {ChatMessage{QStringLiteral("system"), workerAssistantPrompt()}, ChatMessage{QStringLiteral("user"), prompt}}};
}

} // namespace quorvel
