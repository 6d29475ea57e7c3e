#pragma once

#include "models/ExtractedActionItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Reads the reply of an "Action Items" analysis. Models wrap their JSON in
// code fences and sentences, so the reader drops a leading ```json or ```
// and a trailing ```, then reads the span from the first "{" to the last
// "}" as {"actionItems": [...]}; failing that, the whole (uncut) text as a
// bare list of items. A reply neither form reads, a "}" before the first
// "{" included, gives none. Every failed reading is logged, never the reply.
class ActionItemReplyReader
{
public:
    static std::optional<QList<ExtractedActionItem>> read(const QString &reply);

private:
    static QString withoutFences(const QString &reply);
    static std::optional<QList<ExtractedActionItem>> readObject(const QString &text);
    static std::optional<QList<ExtractedActionItem>> readList(const QString &text);
};

} // namespace quorvel
