/*
 * Supplies chat tests with an acting user, accounts, contacts, rooms and messages, writing nearly
 * all of it through the store as the user who would write it. Most helpers run their store work
 * inside as(), which switches the signed-in uid and then puts the former one back, so they can be
 * called in the middle of a test without changing who is acting. Profiles come first, then
 * contacts, then rooms: becomeContacts() copies names and emails out of stored profiles, and
 * putRoom() calls it for participants it has to add later. Once recordCommits() has run, committed
 * writes collect in `commits`, and describe() and applied() turn them into something a test can
 * compare.
 */
#include "ChatRoomTest.h"

#include "models/DocumentReader.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/StoreError.h"
#include "services/AuthService.h"
#include "services/UserService.h"
#include "support/RulesSetAside.h"

#include <QCoreApplication>

namespace quorvel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Message and not move into quorvel::test.
void PrintTo(const Message &message, std::ostream *out)
{
    *out << "Message " << message.id.toStdString();
}

} // namespace quorvel

namespace quorvel::test {

namespace {

QString profileText(const store::Map &profile, const char *key)
{
    return DocumentReader::textOr(profile, QString::fromLatin1(key), {});
}

// `uid` as a contact entry lists them, from their profile.
store::Map chatTestContactEntry(const QString &uid, const store::Map &profile)
{
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("email"), profileText(profile, "email")},
            {QStringLiteral("fullName"), profileText(profile, "fullName")},
            {QStringLiteral("profileImageUrl"), profileText(profile, "profileImageUrl")}};
}

// A pending contact request of `uid`, from their profile.
store::Map chatTestContactRequest(const QString &uid, const store::Map &profile)
{
    return {{QStringLiteral("id"), uid},
            {QStringLiteral("fromId"), uid},
            {QStringLiteral("fromEmail"), profileText(profile, "email")},
            {QStringLiteral("fromName"), profileText(profile, "fullName")},
            {QStringLiteral("fromProfileImageUrl"), profileText(profile, "profileImageUrl")},
            {QStringLiteral("status"), QStringLiteral("pending")}};
}

} // namespace

// The base fixture has to be ready before services() is used. If the pending event were left in
// the queue, it could arrive after a test's setCurrentUser() and replace that profile.
void ChatRoomTest::SetUp()
{
    ChatStoreTest::SetUp();
    // The user service's first look at the (empty) authentication state
    // arrives from the event loop; let it pass before tests set a profile.
    services().users();
    QCoreApplication::processEvents();
}

const QString &ChatRoomTest::ai()
{
    static const QString uid = User::aiAssistant().uid.value();
    return uid;
}

void ChatRoomTest::signInProfile(const QString &uid)
{
    User profile;
    profile.uid = uid;
    profile.fullName = uid;
    // As in the program: the store learns the uid before the profile loads.
    actAs(uid);
    services().users().setCurrentUser(profile);
}

// Undoes signInProfile() in reverse: the profile goes first, so UserService doesn't hold a profile
// while the store has no signed-in uid.
void ChatRoomTest::signOutProfile()
{
    services().users().setCurrentUser(std::nullopt);
    actAs(std::nullopt);
}

QString ChatRoomTest::createAccount(const QString &name)
{
    AuthService &auth = services().auth();
    runTask(auth.createAccount(name + QStringLiteral("@example.org"), QStringLiteral("secret1"), name, QString()));
    // Held by reference because the profile arrives while events are processed, and the wait below
    // has to see that change. A timeout fails the test without stopping it, and the uid returned
    // may then be empty.
    const std::optional<User> &user = services().users().currentUser();
    EXPECT_TRUE(processEventsUntil([&] { return user && user->fullName == name; }));
    return user ? user->uid.value_or(QString()) : QString();
}

void ChatRoomTest::putProfile(const QString &uid, const QString &fullName)
{
    User profile;
    profile.fullName = fullName;
    profile.email = uid + QStringLiteral("@example.org");
    // The account is added before as() acts under this uid to write the profile. The uid itself is
    // left out of the encoded profile and appears only in the document's path.
    addAccount(uid, profile.email);
    as(uid, [&] { put(QStringLiteral("users/") + uid, profile.encode()); });
}

ChatRoom ChatRoomTest::putRoom(const QString &chatId, const QStringList &participantIds, qint64 messageCount)
{
    ChatRoom room;
    room.id = chatId;
    room.createdAt = room.lastActivity = store::Timestamp(1'700'000'000, 0);
    room.participantIds = participantIds;
    room.messageCount = messageCount;
    room.chatTitle = QStringLiteral("Weekly");
    // Created with its creator and the AI assistant alone; the creator then
    // adds everyone else, as sharing does, each of them a contact of theirs.
    ChatRoom created = room;
    const QString creator = participantIds.value(0);
    created.participantIds = {creator};
    if (participantIds.contains(ai()))
        created.participantIds.append(ai());
    const QString path = QStringLiteral("chatrooms/") + chatId;
    as(creator, [&] { put(path, created.encode()); });
    // The comparison respects order. {a, AI} is complete after the first write and returns here,
    // while {a, b, AI} was created as {a, AI} and still needs b.
    if (created.participantIds == participantIds)
        return room;
    for (const QString &uid : participantIds) {
        if (!created.participantIds.contains(uid))
            becomeContacts(creator, uid);
    }
    // Only participantIds is updated, in the caller's order, after the contacts exist. The other
    // fields keep the values they were created with.
    as(creator, [&] {
        runTask(store().updateDocument(path, {{QStringLiteral("participantIds"), room.encode().at("participantIds")}}));
    });
    return room;
}

void ChatRoomTest::becomeContacts(const QString &asker, const QString &accepter)
{
    const QString request = StorePaths::contactRequest(accepter, asker);
    bool listed = false;
    // Both the look at the asker's list and the request are made as the asker. Stopping when the
    // contact is already listed lets several rooms share the same people.
    as(asker, [&] {
        listed = exists(StorePaths::contact(asker, accepter));
        if (!listed)
            put(request, chatTestContactRequest(asker, read(StorePaths::user(asker)).data()));
    });
    if (listed)
        return;
    // Accepting the request and adding both contact entries go in one batch, so neither user can
    // end up listing the other alone.
    as(accepter, [&] {
        store::WriteBatch batch = store().batch();
        batch.updateDocument(request, {{QStringLiteral("status"), QStringLiteral("accepted")}});
        batch.setDocument(StorePaths::contact(accepter, asker),
                          chatTestContactEntry(asker, read(StorePaths::user(asker)).data()));
        batch.setDocument(StorePaths::contact(asker, accepter),
                          chatTestContactEntry(accepter, read(StorePaths::user(accepter)).data()));
        runTask(batch.commit());
    });
}

void ChatRoomTest::putOddRoom(const QString &chatId, const QStringList &participantIds)
{
    ChatRoom room;
    room.id = chatId;
    room.createdAt = room.lastActivity = store::Timestamp(1'700'000'000, 0);
    room.participantIds = participantIds;
    withRulesSetAside(store(), [&] { put(StorePaths::chatRoom(chatId), room.encode()); });
}

Message ChatRoomTest::makeMessage(const QString &id, const QString &chatId, const QString &fromId, int second)
{
    Message message;
    message.id = id;
    message.chatId = chatId;
    message.fromId = fromId;
    message.isAI = fromId == ai();
    message.messageText = QStringLiteral("Text of ") + id;
    // Larger values of `second` give later messages: 5 gives 1'700'000'005.
    message.timestamp = store::Timestamp(1'700'000'000 + second, 0);
    message.analysisType = AnalysisType::defaultType;
    return message;
}

void ChatRoomTest::putCopies(const QString &aiWriter, const QStringList &holders, const Message &message)
{
    // One batch holds a copy for each holder, so a recording sees a single commit with as many
    // writes as there are holders.
    as(message.fromId == ai() ? aiWriter : message.fromId, [&] {
        auto batch = store().batch();
        for (const QString &holder : holders)
            batch.setDocument(StorePaths::message(holder, message.chatId, message.id), message.encode());
        runTask(batch.commit());
    });
}

void ChatRoomTest::recordCommits()
{
    // Call this after the test's data is in place, or the setup writes are recorded too. Each
    // commit stays one entry, which lets a test tell one batch from several separate writes.
    commits.clear();
    store().setCommitObserver([this](const std::vector<store::DocumentWrite> &writes) { commits.push_back(writes); });
}

std::optional<store::Map> ChatRoomTest::applied(const store::DocumentWrite &write,
                                                const std::optional<store::Map> &before)
{
    // A fixed default timestamp is passed, so results don't depend on the fixture's clock.
    return write.applyTo(before, store::Timestamp());
}

// Finds the kind of each write by trying it on a missing document and on {"other": 1}. For a write
// of {"a": 1}, a merge leaves both fields on the second try, a set leaves only "a", and a create
// leaves {"other": 1} untouched.
QStringList ChatRoomTest::describe(const std::vector<store::DocumentWrite> &writes)
{
    QStringList descriptions;
    for (const store::DocumentWrite &write : writes) {
        QString kind;
        try {
            const std::optional<store::Map> fromNothing = applied(write, std::nullopt);
            const std::optional<store::Map> fromOther = applied(write, store::Map{{"other", 1}});
            // The check for an empty result keeps a merge without fields, which also leaves
            // {"other": 1} unchanged, from being taken for a create.
            const bool keepsWhatIsThere = fromNothing && !fromNothing->empty() && fromOther
                && store::Value::identical(*fromOther, store::Map{{"other", 1}});
            kind = !fromNothing                             ? QStringLiteral("delete")
                : keepsWhatIsThere                          ? QStringLiteral("create")
                : fromOther->count(QStringLiteral("other")) ? QStringLiteral("merge")
                                                            : QStringLiteral("set");
        } catch (const AppError &error) {
            // An update needs an existing document, so the try on a missing one ends here with
            // NotFound. Any other error puts its own description in place of the kind.
            kind = store::StoreError::is(error, store::StoreError::NotFound) ? QStringLiteral("update")
                                                                             : error.description();
        }
        descriptions.append(kind + QLatin1Char(' ') + write.path().toString());
    }
    return descriptions;
}

// Two missing documents count as equal, but a missing one differs from one that exists with no
// fields.
bool sameFields(const std::optional<store::Map> &a, const std::optional<store::Map> &b)
{
    return a.has_value() == b.has_value() && (!a || store::Value::identical(*a, *b));
}

} // namespace quorvel::test
