#pragma once

#include "models/AnalysisType.h"
#include "models/ExtractedActionItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Reading an AI reply that answers with JSON instead of Markdown, for the
// reader (the message views and the exports): the words as the model wrote
// them, never parsed. Pure functions: a reply that does not fit gives none
// and is shown as its text.
class StructuredResult
{
public:
    // How a readable form is written: Markdown (the Markdown and PDF
    // exports) or plain text.
    enum class Form { markdown, plainText };

    // The text without a Markdown code fence around it: trimmed; when it
    // starts with ``` the first line is dropped and everything from the last
    // ``` on is cut off; trimmed again. Prose before a fence stays.
    static QString stripCodeFences(const QString &text);
    // The items of an action-items payload ({"actionItems": [...]}, an
    // object at the top level), by the rules of ExtractedActionItem; any
    // other shape gives none. An empty list is a payload.
    static std::optional<QList<ExtractedActionItem>> decodeActionItems(const QString &text);
    // The items a message is shown as: only an "Action Items" reply is read
    // as a payload; any other message, or a reply that does not decode,
    // gives none and is shown as its text.
    static std::optional<QList<ExtractedActionItem>> actionItemsOf(std::optional<AnalysisType> type,
                                                                   const QString &text);
    // The present, non-empty values of assignee, due date and priority
    // joined by " · "; empty when there is none. With the time the reply
    // was written, a due date that reads as a date ("friday" then) is
    // written as the Tasks tab shows it ("Dec 25, 2026"); any other as the
    // model wrote it.
    static QString caption(const ExtractedActionItem &item, const std::optional<QDateTime> &writtenAt = std::nullopt);
    // A message as the reader sees it in a document: the list the window
    // shows for a structured result (one item a line, its caption below,
    // its due date seen from `writtenAt`), any other text as it is.
    static QString readableText(std::optional<AnalysisType> type, const QString &text, Form form,
                                const std::optional<QDateTime> &writtenAt = std::nullopt);
    // What an empty action-items list says.
    static QString noActionItemsText();
};

} // namespace quorvel
