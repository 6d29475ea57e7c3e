#include "StructuredResult.h"

#include "models/ActionItemsExtractionResponse.h"
#include "models/DateStyles.h"
#include "models/DueDateParser.h"
#include "platform/system/AppError.h"

#include <QStringList>

namespace quorvel {

namespace {

const QString fence = QStringLiteral("```");

// Characters that start Markdown formatting anywhere in a line (emphasis,
// code, links, raw HTML, headings, lists, quotes, tables, rules): an item's
// words are written as they are, never formatted.
bool startsFormatting(QChar character)
{
    static const QString marks = QStringLiteral("\\`*_{}[]()<>#+-=!|~");
    return marks.contains(character);
}

QString escapedMarkdown(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        // "1." would start a numbered list.
        const bool numberedList = character == u'.' && index > 0 && text.at(index - 1).isDigit();
        if (startsFormatting(character) || numberedList)
            escaped += u'\\';
        escaped += character;
    }
    return escaped;
}

// Lines after the first are indented to stay inside their list item.
QString indented(QString text)
{
    return text.replace(u'\n', QStringLiteral("\n  "));
}

QString listItem(const ExtractedActionItem &item, StructuredResult::Form form,
                 const std::optional<QDateTime> &writtenAt)
{
    const QString caption = StructuredResult::caption(item, writtenAt);
    if (form == StructuredResult::Form::plainText)
        return QStringLiteral("- ") + indented(item.text)
            + (caption.isEmpty() ? QString() : QStringLiteral("\n  ") + indented(caption));
    // Two spaces end the line without ending the item.
    return QStringLiteral("- ") + indented(escapedMarkdown(item.text))
        + (caption.isEmpty() ? QString() : QStringLiteral("  \n  *") + indented(escapedMarkdown(caption)) + u'*');
}

} // namespace

QString StructuredResult::stripCodeFences(const QString &text)
{
    QString result = text.trimmed();
    if (result.startsWith(fence)) {
        QStringList lines = result.split(QLatin1Char('\n'));
        lines.removeFirst();
        result = lines.join(QLatin1Char('\n'));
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

std::optional<QList<ExtractedActionItem>> StructuredResult::actionItemsOf(std::optional<AnalysisType> type,
                                                                          const QString &text)
{
    if (type != AnalysisType::actionItems)
        return std::nullopt;
    return decodeActionItems(text);
}

QString StructuredResult::caption(const ExtractedActionItem &item, const std::optional<QDateTime> &writtenAt)
{
    // Read as the items were made from the reply: seen from when it was
    // written, in this computer's time zone and locale.
    std::optional<QString> dueDate = item.dueDate;
    if (writtenAt && writtenAt->isValid()) {
        const DueDateParser dates(*writtenAt, QTimeZone::systemTimeZone(), QLocale());
        if (const std::optional<QDateTime> due = dates.parseDueDate(item.dueDate))
            dueDate = abbreviatedDateText(*due);
    }
    QStringList parts;
    for (const std::optional<QString> &part : {item.assignee, dueDate, item.priority}) {
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString StructuredResult::readableText(std::optional<AnalysisType> type, const QString &text, Form form,
                                       const std::optional<QDateTime> &writtenAt)
{
    const std::optional<QList<ExtractedActionItem>> items = actionItemsOf(type, text);
    if (!items)
        return text;
    if (items->isEmpty())
        return noActionItemsText();
    QStringList lines;
    for (const ExtractedActionItem &item : *items)
        lines.append(listItem(item, form, writtenAt));
    return lines.join(u'\n');
}

QString StructuredResult::noActionItemsText()
{
    return QStringLiteral("No action items found in this recording.");
}

} // namespace quorvel
