#pragma once

#include "ExtractedActionItem.h"

#include <QByteArray>
#include <QList>

namespace quorvel {

// The JSON object an "Action Items" analysis replies with:
// {"actionItems": [{"text", "assignee", "dueDate", "priority"}, ...]}.
struct ActionItemsExtractionResponse
{
    QList<ExtractedActionItem> actionItems;

    QByteArray toJson() const;
    // Fails whole (AppError of errorDomain::documentDecoding) when the text is
    // no JSON object, lacks "actionItems", or any element breaks the rules
    // of ExtractedActionItem. Error texts never quote the reply.
    static ActionItemsExtractionResponse fromJson(const QByteArray &json);

    bool operator==(const ActionItemsExtractionResponse &) const = default;
};

} // namespace quorvel
