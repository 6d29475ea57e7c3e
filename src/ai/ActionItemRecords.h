#pragma once

#include "models/ActionItem.h"
#include "models/ChatRoom.h"
#include "models/DueDateParser.h"
#include "models/ExtractedActionItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// Turns the items read from an "Action Items" reply into stored action
// items of one recording and its chat room.
class ActionItemRecords
{
public:
    // What every item of one reply shares.
    struct Origin
    {
        QString recordingId;
        QString chatId;
        QString createdBy; // may be empty
        std::optional<QString> sourceMessageId;
        QStringList sharedWith;
        std::optional<QString> recordingTitle;
    };

    // Who an item is shared with: the room's participants without the AI
    // assistant (it holds no action items; nothing may be written under its
    // uid), or only the creator when the room is unknown or names nobody
    // else.
    static QStringList sharedWith(const std::optional<ChatRoom> &room, const QString &createdBy);

    // One item per extracted item, in order, with a new id, created and
    // updated `now`, the due date read by `dates` and a priority (medium
    // when none was given).
    static QList<ActionItem> build(const QList<ExtractedActionItem> &extracted, const Origin &origin,
                                   const DueDateParser &dates, const QDateTime &now);
};

} // namespace quorvel
