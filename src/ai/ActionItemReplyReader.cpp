/*
 * Turns a model's raw reply into action items by trying two readings, one after the other, on the
 * same fence-free text. Each reading logs its own failure and reports it as an empty optional,
 * which is what lets control pass on to the next. Both end in the same response parser, so a bare
 * list and a wrapped one follow the same item rules.
 */
#include "ActionItemReplyReader.h"

#include "models/ActionItemsExtractionResponse.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

const QString fence = QStringLiteral("```");
const QString jsonFence = QStringLiteral("```json");

} // namespace

QString ActionItemReplyReader::withoutFences(const QString &reply)
{
    QString text = reply.trimmed();
    // The longer fence is tested first because it also starts with the shorter one; in the other
    // order the word "json" would stay in front of the content.
    if (text.startsWith(jsonFence))
        text.remove(0, jsonFence.size());
    else if (text.startsWith(fence))
        text.remove(0, fence.size());
    if (text.endsWith(fence))
        text.chop(fence.size());
    return text.trimmed();
}

std::optional<QList<ExtractedActionItem>> ActionItemReplyReader::readObject(const QString &text)
{
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open < 0 || close < 0) {
        ConsoleLog::write(QStringLiteral("ActionItems: JSON parsing error: the reply holds no JSON object"));
        return std::nullopt;
    }
    // Without this check the length below could turn negative, which QString::mid takes as "up to
    // the end": for "} {" it would be 0 - 2 + 1 = -1.
    if (close < open) {
        ConsoleLog::write(
            QStringLiteral("ActionItems: JSON parsing error: the reply closes a brace before it opens one"));
        return std::nullopt;
    }
    try {
        return ActionItemsExtractionResponse::fromJson(text.mid(open, close - open + 1).toUtf8()).actionItems;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("ActionItems: JSON parsing error: ") + error.description());
        return std::nullopt;
    }
}

std::optional<QList<ExtractedActionItem>> ActionItemReplyReader::readList(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        ConsoleLog::write(QStringLiteral("ActionItems: Alternative parsing also failed: the reply is no JSON list"));
        return std::nullopt;
    }
    try {
        // The list is wrapped as the object the parser expects, so no second item parser is
        // needed.
        const QJsonObject wrapped{{QStringLiteral("actionItems"), document.array()}};
        return ActionItemsExtractionResponse::fromJson(QJsonDocument(wrapped).toJson(QJsonDocument::Compact))
            .actionItems;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("ActionItems: Alternative parsing also failed: ") + error.description());
        return std::nullopt;
    }
}

std::optional<QList<ExtractedActionItem>> ActionItemReplyReader::read(const QString &reply)
{
    const QString text = withoutFences(reply);
    // Tests whether a reading succeeded, not whether it found items: an object with an empty list
    // is returned as it is.
    if (std::optional<QList<ExtractedActionItem>> items = readObject(text))
        return items;
    return readList(text);
}

} // namespace quorvel
