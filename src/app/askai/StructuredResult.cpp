/*
 * Decodes an action-items reply by stripping its code fence and parsing the rest, turning the
 * parser's AppError into none, and joins an item's details into a caption.
 */
#include "StructuredResult.h"

#include "models/ActionItemsExtractionResponse.h"
#include "platform/system/AppError.h"

#include <QStringList>

namespace quorvel {

namespace {

const QString fence = QStringLiteral("```");

} // namespace

QString StructuredResult::stripCodeFences(const QString &text)
{
    QString result = text.trimmed();
    if (result.startsWith(fence)) {
        QStringList lines = result.split(QLatin1Char('\n'));
        lines.removeFirst();
        result = lines.join(QLatin1Char('\n'));
        // Searching from the end keeps backticks inside the payload. "```json", "{}" and "```" on
        // three lines give "{}"; without a closing fence, as in a reply cut short, everything
        // after the first line stays.
        const qsizetype closing = result.lastIndexOf(fence);
        if (closing >= 0)
            result.truncate(closing);
    }
    return result.trimmed();
}

std::optional<QList<ExtractedActionItem>> StructuredResult::decodeActionItems(const QString &text)
{
    try {
        return ActionItemsExtractionResponse::fromJson(stripCodeFences(text).toUtf8()).actionItems;
    } catch (const AppError &) {
        // Not a payload: the reply is shown as it is.
        return std::nullopt;
    }
}

QString StructuredResult::caption(const ExtractedActionItem &item)
{
    QStringList parts;
    for (const std::optional<QString> &part : {item.assignee, item.dueDate, item.priority}) {
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace quorvel
