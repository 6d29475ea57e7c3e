#pragma once

#include "platform/store/AccessRules.h"

namespace quorvel {

namespace store {
class DocumentStore;
}

// Who may read and write the application's collections, decided by the
// document store for the signed-in uid (the table is in docs/chatrooms.md).
// Signed out, nothing can be read or written; a path no rule names is closed.
//
// In short: profiles are read by every signed-in user and written by their
// owner; everything else under users/<uid> belongs to its owner, except that
// a participant of a chat may copy that chat's action items to another
// participant. A chat room is read and changed by its participants, created
// with its creator first among them, never loses a participant and never
// changes its creator. Message copies and latest-message entries are read by
// their holder and written by participants of the chat for participants of
// it; another participant's copy of an existing message is changed only by
// the message's author (an AI message counts as the room creator's).
class StoreAccessRules final : public store::AccessRules
{
public:
    StoreAccessRules();

    bool canRead(const store::DocumentPath &path, const store::Map *data, const std::optional<QString> &uid,
                 const store::DocumentLookup &documents) const override;
    bool canWrite(const store::DocumentPath &path, const store::Map *before, const store::Map *after,
                  const std::optional<QString> &uid, const store::DocumentLookup &documents) const override;

private:
    // `path` is messages/<holder>/<chatId>/<messageId>.
    bool canWriteMessageCopy(const QStringList &path, const store::Map *before, const store::Map *after,
                             const QString &uid, const store::DocumentLookup &documents) const;
    bool namesATrueSender(const QStringList &path, const store::Map &copy, const QString &uid,
                          const store::DocumentLookup &documents) const;
    bool canShareActionItem(const QString &holder, const QString &itemId, const store::Map *before,
                            const store::Map *after, const QString &uid, const store::DocumentLookup &documents) const;
    // Who counts as the author of a stored message: its sender, or the
    // room's creator for the AI assistant's messages.
    QString authorOf(const store::Map &message, const QStringList &participantIds) const;

    // Copied once: the rules run on the store's worker thread.
    const QString m_aiAssistantUid;
};

// Installs the rules on `store`. The application calls it once at start for
// the shared store; tests call it for theirs.
void installAccessRules(store::DocumentStore &store);

} // namespace quorvel
