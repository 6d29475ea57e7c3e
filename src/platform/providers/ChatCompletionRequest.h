#pragma once

#include <QList>
#include <QString>

#include <variant>

namespace quorvel {

// The request of the OpenAI-style chat-completions API (OpenAI, DeepSeek and
// Groq speak it). Only the fields the application sets exist here; every
// other field of the API is left out of the request.

// One part of a message whose content is a list of parts.
struct ChatContentPart
{
    enum class Kind { Text, ImageUrl };

    Kind kind = Kind::Text;
    QString text;        // Kind::Text
    QString imageUrl;    // Kind::ImageUrl: an https or data: URL
    QString imageDetail; // Kind::ImageUrl: "auto", "low" or "high"

    static ChatContentPart makeText(QString text) { return {Kind::Text, std::move(text), {}, {}}; }
    static ChatContentPart makeImageUrl(QString url, QString detail)
    {
        return {Kind::ImageUrl, {}, std::move(url), std::move(detail)};
    }
};

// A message: a role ("system", "user", ...) and either plain text or parts.
struct ChatMessage
{
    QString role;
    std::variant<QString, QList<ChatContentPart>> content;
};

struct ChatCompletionRequest
{
    QString model;
    QList<ChatMessage> messages;
};

} // namespace quorvel
