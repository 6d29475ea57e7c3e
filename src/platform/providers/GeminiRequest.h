#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// One part of a Gemini content: text, or inline bytes with their MIME type
// (sent base64-encoded).
struct GeminiPart
{
    QString text;
    QString mimeType; // set for inline data
    QByteArray data;

    bool isInlineData() const { return !mimeType.isEmpty(); }

    static GeminiPart makeText(QString text) { return {std::move(text), {}, {}}; }
    static GeminiPart makeInlineData(QString mimeType, QByteArray data)
    {
        return {{}, std::move(mimeType), std::move(data)};
    }
};

struct GeminiSafetySetting
{
    QString category;
    QString threshold;
};

// A generate-content request of one content without a role. The safety
// settings start as the application always sends them: "BLOCK_NONE" for
// the five harm categories, in a fixed order.
struct GeminiRequest
{
    QString model;
    QList<GeminiPart> parts;
    QList<GeminiSafetySetting> safetySettings = blockNothing();

    static QList<GeminiSafetySetting> blockNothing()
    {
        const QString none = QStringLiteral("BLOCK_NONE");
        return {
            {QStringLiteral("HARM_CATEGORY_DANGEROUS_CONTENT"), none},
            {QStringLiteral("HARM_CATEGORY_CIVIC_INTEGRITY"), none},
            {QStringLiteral("HARM_CATEGORY_HARASSMENT"), none},
            {QStringLiteral("HARM_CATEGORY_HATE_SPEECH"), none},
            {QStringLiteral("HARM_CATEGORY_SEXUALLY_EXPLICIT"), none},
        };
    }
};

// The token counts of a reply; a count the reply lacks is 0.
struct GeminiUsage
{
    qint64 promptTokenCount = 0;
    qint64 cachedContentTokenCount = 0;
    qint64 candidatesTokenCount = 0;
    qint64 totalTokenCount = 0;
};

// What the application reads of a reply: the text parts of the first
// candidate's content, in order, and the usage counts when present.
struct GeminiReply
{
    QStringList textParts;
    std::optional<GeminiUsage> usage;
};

} // namespace quorvel
