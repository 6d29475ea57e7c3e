#pragma once

#include "platform/store/AccessRules.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

namespace store {
class DocumentStore;
}

// Who may read and write the application's collections, decided by the
// document store for the signed-in uid (the table is in docs/chatrooms.md,
// what each rule promises in docs/security.md). Signed out, nothing can be
// read or written; a path no rule names is closed.
//
// In short: a profile, a contact request and a directory entry show only the
// address their account signs in with (the account layer knows it, not the
// documents). A profile is read by its owner, by users who share a chat room
// with them, by users in the owner's contacts and by those the owner asked
// to become contacts; everything else under users/<uid> belongs to its owner,
// except that a participant of a chat may give another participant a copy
// of an action item of that chat they hold (created once, the recipient's
// own from then on), a user asks another to become contacts in their own
// name (a request whose id is the writer's uid, made from the writer's
// profile), and the one who accepts a request writes themselves into the
// asker's contacts in the same commit; one's own contacts, too, are listed
// only in that commit (and removed at will); a request is answered once. The
// e-mail directory's entries are read one key at a time by anyone signed in,
// never listed, and written only under the key of the writer's own address.
// A new chat room names only its creator and the AI assistant; others join
// when an existing participant adds them, which they do only for people
// already in their own contacts (and the AI assistant); nobody is listed
// twice, no participant ever leaves or loses first place; other participants
// change only what they write as participants (the traces of messages, those
// they add, the room's filing) and give a title or summary only where none
// is stored; nobody leaves a value the app cannot read in a room's field.
// Writes into another participant's message copies and latest messages are
// judged against the room as stored before the commit: only who took part
// then writes, for those who take part after it. Nobody puts words in
// another's mouth: a new copy is the writer's own message (an AI message
// answering the writer's request included) or exactly the writer's stored
// copy passed on; a holder changes only their own marks on others'
// messages; only a message's author edits or deletes it everywhere.
class StoreAccessRules final : public store::AccessRules
{
public:
    // The address the account `uid` signs in with; none for an unknown uid.
    // Called on the store's worker thread.
    using SignInAddress = std::function<std::optional<QString>(const QString &uid)>;
    explicit StoreAccessRules(SignInAddress signInAddress);

    bool canRead(const store::DocumentPath &path, const store::Map *data, const std::optional<QString> &uid,
                 const store::DocumentLookup &documents) const override;
    bool canWrite(const store::DocumentPath &path, const store::Map *before, const store::Map *after,
                  const std::optional<QString> &uid, const store::DocumentLookup &documents) const override;
    bool canList(const store::DocumentPath &path, const store::Map *data, const std::optional<QString> &uid,
                 const store::DocumentLookup &documents) const override;

private:
    // A chat room's participants before and after the operation; none for a
    // missing room or an id that is no valid document id.
    struct Participants
    {
        QStringList before;
        QStringList after;
    };
    static Participants participantsOf(const QString &chatId, const store::DocumentLookup &documents);
    // `uid` writes into `holder`'s part of a chat only as a participant
    // before the operation, and only for a participant after it (who may be
    // added by the same commit).
    static bool writesFor(const Participants &chat, const QString &uid, const QString &holder);

    static bool canReadProfile(const QString &owner, const QString &uid, const store::DocumentLookup &documents);
    // `address` (as typed anywhere) is the one `uid` signs in with.
    bool isSignInAddress(const QString &address, const QString &uid) const;
    bool canWriteRoom(const store::Map *before, const store::Map *after, const QString &uid,
                      const store::DocumentLookup &documents) const;
    static bool canShareActionItem(const QString &holder, const QString &itemId, const store::Map *before,
                                   const store::Map *after, const QString &uid, const store::DocumentLookup &documents);

    // StoreAccessRulesContacts.cpp; `path` is users/<owner>/<collection>/<id>.
    bool canWriteContactRequest(const QStringList &path, const store::Map *before, const store::Map *after,
                                const QString &uid, const store::DocumentLookup &documents) const;
    // A pending request in `uid`'s own name and address, from their profile.
    bool isRequestOf(const store::Map &request, const QString &uid, const store::DocumentLookup &documents) const;
    bool canWriteAcceptedContact(const QStringList &path, const store::Map *after, const QString &uid,
                                 const store::DocumentLookup &documents) const;
    static bool canWriteOwnContact(const QStringList &path, const store::Map *after,
                                   const store::DocumentLookup &documents);
    // The commit turns the pending request `users/<recipient>/contact-requests/<sender>`
    // into an accepted one.
    static bool acceptsRequest(const QString &recipient, const QString &sender, const store::DocumentLookup &documents);
    bool canWriteDirectoryEntry(const QString &key, const store::Map *before, const store::Map *after,
                                const QString &uid) const;
    // `owner` listed `uid` among their contacts before the commit.
    static bool listsAsContact(const QString &owner, const QString &uid, const store::DocumentLookup &documents);
    // `owner` waits for `uid`'s answer to their request.
    static bool asksForAnswer(const QString &owner, const QString &uid, const store::DocumentLookup &documents);

    // StoreAccessRulesMessages.cpp; `path` is messages/<holder>/<chatId>/<messageId>
    // or latest-messages/<holder>/user-messages/<chatId>.
    bool canWriteMessageCopy(const QStringList &path, const store::Map *before, const store::Map *after,
                             const QString &uid, const store::DocumentLookup &documents) const;
    bool canWriteLatestMessage(const QStringList &path, const store::Map *before, const store::Map *after,
                               const QString &uid, const store::DocumentLookup &documents) const;
    // A message `uid` may write in their own name: sent by them, or the AI
    // assistant's answering their request; flagged as the AI's exactly when
    // it comes from the AI assistant.
    bool isOwnMessage(const store::Map &message, const QString &uid, const QStringList &participantIds) const;
    // Exactly the writer's copy of the message as stored before the commit.
    static bool isWritersCopy(const store::Map &message, const QString &chatId, const QString &messageId,
                              const QString &uid, const store::DocumentLookup &documents);

    // Copied once: the rules run on the store's worker thread.
    const QString m_aiAssistantUid;
    const SignInAddress m_signInAddress;
};

// Installs the rules on `store`, with the addresses of the accounts kept in
// its file (platform/auth). The application calls it once at start for the
// shared store; tests call it for theirs.
void installAccessRules(store::DocumentStore &store);

} // namespace quorvel
