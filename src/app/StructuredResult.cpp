/*
 * Turns an AI reply that should hold JSON into typed action items, or into nothing. Decoding
 * strips a surrounding Markdown fence, parses what is left and checks the entries one by one; the
 * first value of the wrong type rejects the whole reply, so a partial list never comes out. The
 * functions work on their arguments alone and keep no state between calls.
 */
#include "StructuredResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace quorvel {

namespace {

const QString fence = QStringLiteral("```");

// An optional string member: absent or null is none; another type fails.
bool readOptional(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    // A missing key reads as undefined, which counts as absent. In both absent cases `out` is left
    // as it was, so the caller has to pass one that is still empty.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QString ActionItemsPayloadItem::caption() const
{
    QStringList parts;
    // An empty string is skipped like an absent value, so "Ana", no due date and "high" give "Ana
    // · high" without a doubled separator.
    for (const std::optional<QString> &part : {assignee, dueDate, priority}) {
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString StructuredResult::stripCodeFences(const QString &text)
{
    QString result = text.trimmed();
    if (result.startsWith(fence)) {
        QStringList lines = result.split(QLatin1Char('\n'));
        // Dropping the whole line takes a language tag with it: "```json\n{}\n```" becomes
        // "{}\n```", and the cut at the last fence leaves "{}\n" for the final trim.
        lines.removeFirst();
        result = lines.join(QLatin1Char('\n'));
        const qsizetype closing = result.lastIndexOf(fence);
        if (closing >= 0)
            result.truncate(closing);
    }
    return result.trimmed();
}

std::optional<QList<ActionItemsPayloadItem>> StructuredResult::decodeActionItems(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stripCodeFences(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("actionItems"));
    if (!list.isArray())
        return std::nullopt;
    QList<ActionItemsPayloadItem> items;
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const QJsonValue itemText = object.value(QStringLiteral("text"));
        if (!itemText.isString())
            return std::nullopt;
        ActionItemsPayloadItem item;
        item.text = itemText.toString();
        if (!readOptional(object, QStringLiteral("assignee"), item.assignee)
            || !readOptional(object, QStringLiteral("dueDate"), item.dueDate)
            || !readOptional(object, QStringLiteral("priority"), item.priority))
            return std::nullopt;
        items.append(item);
    }
    return items;
}

} // namespace quorvel
