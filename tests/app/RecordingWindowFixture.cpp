/*
 * Prepares the state that window tests work on: a loaded library view, a signed-in account, and
 * recordings, rooms, messages and users written straight to the store. Signing in comes first,
 * because rooms and messages are filed under the uid it saves. Store writes run to completion
 * inside each helper, while reactions in the view or a detail box need the event and clock rounds
 * at the end.
 */
#include "RecordingWindowFixture.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {

void RecordingWindowFixture::SetUp()
{
    QmlViewFixture::SetUp();
}

// Returns null after reporting the collected warnings when the QML fails to load, so callers need
// to check the result. The manager is attached only once the view exists.
LibraryViewModel *RecordingWindowFixture::loadLibrary()
{
    QQuickItem *root = load("library/LibraryView.qml", {}, QSize(1280, 820));
    EXPECT_TRUE(root) << m_warnings.join('\n').toStdString();
    if (!root)
        return nullptr;
    window()->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
    auto *view = qobject_cast<LibraryViewModel *>(root->property("view").value<QObject *>());
    view->setManager(&manager());
    return view;
}

AccountSession *RecordingWindowFixture::signIn()
{
    m_session = signUpAda();
    EXPECT_TRUE(m_session);
    // Rooms and messages added later use this uid; after a failed sign-in it is empty.
    m_uid = m_session ? m_session->uid() : QString();
    return m_session;
}

void RecordingWindowFixture::addRecording(const QString &id)
{
    writeSineWav(manager().recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".m4a"), 8000, 1, 1.0);
    // The file is written straight to disk, so the manager has to rescan its folder before it
    // knows the recording.
    runTask(manager().refreshRecordings(false, true));
}

// Returns the room's id, built from the recording id: "17" gives "room-17". The account and the
// assistant always take part, and the room counts as a group chat only when further participants
// are passed.
QString RecordingWindowFixture::addRoom(const QString &recordingId, std::optional<QString> title,
                                        std::optional<QString> summary, const QStringList &others)
{
    ChatRoom room;
    room.id = QStringLiteral("room-") + recordingId;
    room.type = ChatType::transcription;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = room.createdAt;
    room.participantIds = QStringList{m_uid, User::aiAssistant().uid.value()} + others;
    room.isGroupChat = !others.isEmpty();
    room.chatTitle = std::move(title);
    room.recordingId = recordingId;
    room.fileName = recordingId + QStringLiteral(".m4a");
    room.summary = std::move(summary);
    runTask(services().store().setDocument(StorePaths::chatRoom(room.id), room.encode()));
    return room.id;
}

void RecordingWindowFixture::addMessage(const QString &chatId, const QString &id, const QString &text,
                                        std::optional<AnalysisType> type, const std::optional<TranscriptOrigin> &origin)
{
    Message message;
    message.id = id;
    message.chatId = chatId;
    message.isAI = true;
    message.fromId = User::aiAssistant().uid.value();
    message.messageText = text;
    message.timestamp = store::Timestamp::deviceNow();
    message.analysisType = type;
    if (origin)
        origin->rememberFor(id);
    store::Map fields = message.encode();
    // The requester is added to the encoded fields by hand, replacing any value the encoding may
    // have put under that key.
    fields.insert_or_assign(QString::fromLatin1(Message::requesterKey), store::Value(m_uid));
    runTask(services().store().setDocument(StorePaths::message(m_uid, chatId, id), fields));
}

void RecordingWindowFixture::addUser(const QString &uid, const QString &name)
{
    User user;
    user.uid = uid;
    user.fullName = name;
    user.email = uid + QStringLiteral("@example.org");
    runTask(services().store().setDocument(StorePaths::user(uid), user.encode()));
}

void RecordingWindowFixture::appear(RecordingDetailBox &box)
{
    box.appear();
    // Work and its chat room service may both appear late, so each is tested before use. A timeout
    // is recorded as a failure but doesn't stop the helper.
    EXPECT_TRUE(processEventsUntil([&] { return box.work() && box.work()->chatRoomService(); }, 500))
        << "no room bound";
    deliver();
}

void RecordingWindowFixture::letWaitsEnd()
{
    // The qualifier is needed because the member's own name hides the free function here.
    test::letWaitsEnd(clock());
}

void RecordingWindowFixture::deliver()
{
    // Alternates event processing with clock steps, so that work queued by one timer can start the
    // next. Five steps of 400 ms move the clock by 2 seconds in total. The predicate is never
    // true, so each call uses up its timeout.
    for (int round = 0; round < 5; ++round) {
        processEventsUntil([] { return false; }, 20);
        clock().advance(std::chrono::milliseconds(400));
    }
    // Handles what the last clock step set off, since the loop ends on an advance.
    processEventsUntil([] { return false; }, 20);
}

} // namespace quorvel::test
