#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

namespace quorvel {

// The signed-in user's action items, kept at users/<uid>/actionItems/<id>.
// Main thread only.
class ActionItemService
{
public:
    static ActionItemService &shared();

    // Copies the signed-in user's items of the chat to each given user other
    // than the signed-in one, each copy shared with that user and the
    // signed-in one, in one commit. Nothing is written when the chat has no
    // items. Fails with ActionItemError::noCurrentUser() when nobody is
    // signed in, or with the store's error.
    QCoro::Task<> shareActionItems(QString chatId, QStringList userIds);
};

} // namespace quorvel
