#pragma once

#include "DocumentReader.h"

#include "platform/store/Value.h"

#include <QString>

#include <optional>

namespace quorvel {

// One action item as the AI's reply gives it, with its loose texts still
// unread (see parseDueDate and parsePriority).
struct ExtractedActionItem
{
    QString text;
    std::optional<QString> assignee;
    std::optional<QString> dueDate;
    std::optional<QString> priority;

    // The optional keys only when present.
    store::Map encode() const;
    // "text" is required; the others read an absent key or a null as none;
    // a value that is no text fails. Other keys are ignored.
    static ExtractedActionItem decode(const DocumentReader &reader);

    bool operator==(const ExtractedActionItem &) const = default;
};

} // namespace quorvel
