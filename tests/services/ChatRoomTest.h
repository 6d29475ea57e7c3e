#pragma once

#include "ChatStoreTest.h"

#include "models/ChatRoom.h"
#include "models/Message.h"
#include "platform/store/DocumentWrite.h"
#include "platform/system/LogCapture.h"

#include <ostream>
#include <vector>

namespace quorvel {

// Messages in test failures: their ids.
void PrintTo(const Message &message, std::ostream *out);

} // namespace quorvel

namespace quorvel::test {

// Chat rooms and messages in the shared store with the application's rules,
// the signed-in profile in UserService, and a log of the commits made.
class ChatRoomTest : public ChatStoreTest
{
protected:
    void SetUp() override;

    static const QString &ai();

    // Acts as `uid` in the store and as UserService's profile (no account:
    // fast, for everything that does not need the authentication client).
    void signInProfile(const QString &uid);
    void signOutProfile();
    // A real account with its profile, signed in; returns its uid.
    QString createAccount(const QString &name);

    // Runs `work` as `uid` in the store, then acts as before.
    template<typename Work>
    void as(const QString &uid, Work work)
    {
        const std::optional<QString> previous = store().signedInUid();
        actAs(uid);
        work();
        actAs(previous);
    }

    void putProfile(const QString &uid, const QString &fullName);
    // The room, written by its first participant (who creates it, becomes a
    // contact of each of the others and then adds them).
    ChatRoom putRoom(const QString &chatId, const QStringList &participantIds, qint64 messageCount = 0);
    // Makes the two contacts of each other as the application does: the
    // asker's request, then the batch by which the other accepts it
    // (nothing when the asker lists them already).
    void becomeContacts(const QString &asker, const QString &accepter);
    // A room as an older version of the application may have stored it,
    // naming ids no rule lets in: written with the store's rules set aside.
    void putOddRoom(const QString &chatId, const QStringList &participantIds);
    // A message of `fromId` at `second` past the clock's start.
    static Message makeMessage(const QString &id, const QString &chatId, const QString &fromId, int second);
    // The message's copies for `holders`, written by its sender, as the rules
    // demand; the AI's messages by `aiWriter`.
    void putCopies(const QString &aiWriter, const QStringList &holders, const Message &message);

    store::Timestamp now() { return store::Timestamp::fromTimePoint(clock().now()); }
    // Starts recording commits (forgetting those before).
    void recordCommits();

    // "set path", "merge path", "update path" or "delete path" for each write.
    static QStringList describe(const std::vector<store::DocumentWrite> &writes);
    // The document a write leaves when it finds `before`.
    static std::optional<store::Map> applied(const store::DocumentWrite &write,
                                             const std::optional<store::Map> &before);

    std::vector<std::vector<store::DocumentWrite>> commits;
    LogCapture log;
};

// True when the two maps hold exactly the same fields.
bool sameFields(const std::optional<store::Map> &a, const std::optional<store::Map> &b);

} // namespace quorvel::test
