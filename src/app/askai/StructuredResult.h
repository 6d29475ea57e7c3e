#pragma once

#include "models/ExtractedActionItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Reading an AI reply that answers with JSON instead of Markdown, for
// display: the words as the model wrote them, never parsed. Pure functions:
// a reply that does not fit gives none and is shown as Markdown.
class StructuredResult
{
public:
    // The text without a Markdown code fence around it: trimmed; when it
    // starts with ``` the first line is dropped and everything from the last
    // ``` on is cut off; trimmed again. Prose before a fence stays.
    static QString stripCodeFences(const QString &text);
    // The items of an action-items payload ({"actionItems": [...]}, an
    // object at the top level), by the rules of ExtractedActionItem; any
    // other shape gives none. An empty list is a payload.
    static std::optional<QList<ExtractedActionItem>> decodeActionItems(const QString &text);
    // The present, non-empty values of assignee, due date and priority
    // joined by " · "; empty when there is none.
    static QString caption(const ExtractedActionItem &item);
};

} // namespace quorvel
