#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// One item of an "Action Items" reply as the message view shows it: the
// model's words, never parsed.
struct ActionItemsPayloadItem
{
    QString text;
    std::optional<QString> assignee;
    std::optional<QString> dueDate;
    std::optional<QString> priority;

    // The present, non-empty values of assignee, due date and priority
    // joined by " · "; empty when there is none.
    QString caption() const;
    bool operator==(const ActionItemsPayloadItem &) const = default;
};

// Reading an AI reply that answers with JSON instead of Markdown. Pure
// functions: a reply that does not fit gives none and is shown as Markdown.
class StructuredResult
{
public:
    // The text without a Markdown code fence around it: trimmed; when it
    // starts with ``` the first line is dropped and everything from the last
    // ``` on is cut off; trimmed again. Prose before a fence stays.
    static QString stripCodeFences(const QString &text);
    // The items of an action-items payload ({"actionItems": [...]}, an
    // object at the top level): keys match exactly, unknown keys are
    // ignored, "text" is a required string, the others optional strings (null
    // counts as absent). Any other shape gives none; an empty list is a
    // payload.
    static std::optional<QList<ActionItemsPayloadItem>> decodeActionItems(const QString &text);
};

} // namespace quorvel
