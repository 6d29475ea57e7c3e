/*
 * Checks the list model behind a chat by feeding it messages and reading rows back through roles.
 * Messages reach the model in two ways: as full lists pushed through the fixture's room service
 * for "c1", or as replies streamed by an AIMessageService from a fake server. Time is the test's
 * own clock, so debounces and retries happen when a test advances it. Signal spies tell a row
 * changed in place from one removed and inserted again, and a fatal model tester watches the model
 * throughout.
 */
#include "app/shell/AppServices.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderTest.h"
#include "support/WithServices.h"

#include "app/askai/ChatMessageListModel.h"

#include "ai/AIMessageService.h"
#include "ai/ReplyOutbox.h"
#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/ChatRoomService.h"
#include "support/StoreWriteLock.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QSignalSpy>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;

// Dates as an American user reads them while it lives; the default again after.
struct AmericanDates
{
    // QLocale::setDefault is process-wide, so the change reaches code that formats dates through a
    // default-constructed QLocale, not just this scope.
    AmericanDates() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Goes back to the C locale rather than to whatever was set before, so two of these must not
    // be nested: the inner one's end would already undo the outer one.
    ~AmericanDates() { QLocale::setDefault(QLocale::c()); }
    // A copy would run the destructor a second time and reset the locale while the first object
    // still lives.
    AmericanDates(const AmericanDates &) = delete;
    AmericanDates &operator=(const AmericanDates &) = delete;
};

// Builds a message for room "c1". The seconds are what the tests order rows by, and requestedBy
// stays unset, so an AI answer made here names nobody as its asker unless a test fills it in.
Message message(const char *id, qint64 seconds, std::optional<AnalysisType> type, bool isAI = true,
                const char *text = "text", const char *fromId = nullptr)
{
    Message made;
    made.id = QString::fromLatin1(id);
    made.chatId = QStringLiteral("c1");
    made.isAI = isAI;
    // An explicit sender wins; otherwise an AI message comes from the assistant's uid and a human
    // one from "ann", who is the viewer in most of the tests.
    made.fromId =
        fromId ? QString::fromLatin1(fromId) : (isAI ? User::aiAssistant().uid.value() : QStringLiteral("ann"));
    made.messageText = QString::fromUtf8(text);
    made.timestamp = store::Timestamp(seconds, 0);
    made.analysisType = type;
    return made;
}

// Members are destroyed in reverse order, so the tester goes before the model it points at, and
// the model before the chat service.
class ChatMessageListModelTest : public test::WithServices<AppServices, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Made once the test's clock is installed: its debounce runs on it.
        chatService = std::make_unique<ChatRoomService>(QStringLiteral("c1"), services().users(), services().store(),
                                                        services().objects());
    }
    void TearDown() override
    {
        // Detaches the model first, so it holds no pointer to the chat service when that is
        // destroyed on the next line. The service in turn goes before the base class tears down
        // what it was built on.
        model.setSources(nullptr, nullptr, QString());
        chatService.reset();
        WithServices::TearDown();
    }

    // The list stands for the whole content of the chat, not an addition: a message left out
    // counts as deleted. Advancing the clock by the debounce makes the model current by the time
    // this returns, so callers can check rows at once.
    void deliver(const QList<Message> &messages)
    {
        chat().receiveMessages(messages);
        clock().advance(ChatRoomService::messageDebounce);
    }

    // Goes through data() by row, so comparing the result checks order, filtering and row count
    // together.
    QStringList ids() const
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.append(model.data(model.index(row), ChatMessageListModel::MessageIdRole).toString());
        return list;
    }

    QVariant role(int row, ChatMessageListModel::Role role) const { return model.data(model.index(row), role); }

    ChatRoomService &chat() { return *chatService; }

    std::unique_ptr<ChatRoomService> chatService;
    ChatMessageListModel model;
    // Must stay declared after the model, whose address it takes. Fatal mode aborts the run on a
    // broken model contract, such as a row signal that does not match rowCount().
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ChatMessageListModelTest, ListsEveryMessageButTheTranscriptOldestFirstInRowChanges)
{
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    // Delivered out of time order: "a" at second 20 must move ahead of "b" and "c". Those two
    // share second 30 and come out as b, c, which is both their delivered order and their id
    // order.
    deliver({message("t", 1, AnalysisType::transcription), message("b", 30, AnalysisType::cleanTranscript),
             message("a", 20, std::nullopt), message("c", 30, AnalysisType::defaultType)});
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Same id and same timestamp with a new text, so the message keeps row 1 and differs in its
    // data alone.
    Message edited = message("b", 30, AnalysisType::cleanTranscript, true, "edited");
    // Against the rows a, b, c this list holds one edit and one addition, hence exactly one
    // dataChanged, at row 1, and one rowsInserted, for "d". The unchanged "a" and "c" must not be
    // announced.
    deliver({message("a", 20, std::nullopt), edited, message("c", 30, AnalysisType::defaultType),
             message("d", 40, AnalysisType::summary)});
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(removals.size(), 0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(role(1, ChatMessageListModel::TextRole).toString(), QStringLiteral("edited"));

    // Drops "b" and "c" and gives the rest in reverse. The model still sorts by time, and removes
    // rows without a reset, which would make a view rebuild its delegates.
    deliver({message("d", 40, AnalysisType::summary), message("a", 20, std::nullopt)});
    EXPECT_EQ(ids(), (QStringList{"a", "d"}));
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ChatMessageListModelTest, HeadersContentAndActionsFollowTheMessage)
{
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    // The seconds run from 1 to 8 in list order, so message number n lands in row n - 1 and lines
    // up with the table below.
    deliver({
        message("summary", 1, AnalysisType::executiveSummary),
        message("plain", 2, AnalysisType::defaultType),
        message("untyped", 3, std::nullopt),
        message("mine", 4, std::nullopt, false, "hello", "ann"),
        message("theirs", 5, std::nullopt, false, "hi", "bob"),
        message("items", 6, AnalysisType::actionItems, true,
                "```json\n{\"actionItems\":[{\"text\":\"Ship\",\"priority\":\"high\"}]}\n```"),
        message("broken", 7, AnalysisType::actionItems, true, "{\"actionItems\":[{}]}"),
        message("json", 8, std::nullopt, true, "{\"actionItems\":[]}"),
    });
    // The type, not the text, decides how a message is treated: "json" holds action item JSON but
    // has no type, so it stays markdown. "broken" has the type but an item without text, so it
    // keeps its header and falls back to markdown. A defaultType answer can expand though it has
    // no header, while an untyped one cannot. Just "mine" is editable, being sent by the viewer;
    // the AI answers name no asker and no room is loaded here.
    const struct
    {
        const char *header;
        bool canExpand;
        bool canEdit;
        const char *kind;
    } expected[] = {
        {"Executive Summary", true, false, "markdown"},
        {"", true, false, "markdown"},
        {"", false, false, "markdown"},
        {"", false, true, "markdown"},
        {"", false, false, "markdown"},
        {"Action Items", true, false, "actionItems"},
        {"Action Items", true, false, "markdown"},
        {"", false, false, "markdown"},
    };
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(role(row, ChatMessageListModel::HeaderRole).toString(), QString::fromUtf8(expected[row].header))
            << row;
        EXPECT_EQ(role(row, ChatMessageListModel::CanExpandRole).toBool(), expected[row].canExpand) << row;
        EXPECT_EQ(role(row, ChatMessageListModel::CanEditRole).toBool(), expected[row].canEdit) << row;
        EXPECT_EQ(role(row, ChatMessageListModel::ContentKindRole).toString(), QString::fromUtf8(expected[row].kind))
            << row;
    }
    EXPECT_EQ(role(0, ChatMessageListModel::HeaderIconRole).toString(), icon(AnalysisType::executiveSummary));
    // The JSON sat inside a code fence, which has to be stripped before parsing for this list to
    // be filled.
    const QVariantList items = role(5, ChatMessageListModel::ActionItemsRole).toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toMap().value("text").toString(), QStringLiteral("Ship"));
    // With neither assignee nor due date, the caption is the priority alone, without separators.
    EXPECT_EQ(items.first().toMap().value("caption").toString(), QStringLiteral("high"));
}

// An item's due date reads as the Tasks tab and the exports show it, seen
// from when the reply was written ("friday" on Thursday 24 December 2026 is
// the 25th); a due date that reads as no date stays as the model wrote it.
TEST_F(ChatMessageListModelTest, ActionItemDueDatesReadAsTheTasksTabShowsThem)
{
    // Set before the delivery and held until the last check, so the caption is built under this
    // locale whether that happens on arrival or on reading.
    const AmericanDates dates;
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    Message reply = message("items", 1, AnalysisType::actionItems, true,
                            "{\"actionItems\": [{\"text\": \"Send the budget\", \"assignee\": \"John\", "
                            "\"dueDate\": \"friday\", \"priority\": \"high\"}, {\"text\": \"Book\", "
                            "\"dueDate\": \"after the launch\"}]}");
    // Replaces the helper's second 1, because "friday" is resolved from this moment. Noon UTC
    // keeps the local date on the 24th in zones from UTC-12 to just short of UTC+12.
    reply.timestamp = store::Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 24), QTime(12, 0), Qt::UTC));
    deliver({reply});
    const QVariantList items = role(0, ChatMessageListModel::ActionItemsRole).toList();
    ASSERT_EQ(items.size(), 2);
    // Present parts are joined in the order assignee, date, priority. The second item has a due
    // date alone, so its caption is that text with no dots around it.
    EXPECT_EQ(items.at(0).toMap().value("caption").toString(), QStringLiteral("John · Dec 25, 2026 · high"));
    EXPECT_EQ(items.at(1).toMap().value("caption").toString(), QStringLiteral("after the launch"));
}

// Edit and Delete are offered to whom the store lets write the message: an
// AI answer belongs to the participant who asked, the room's creator only
// for answers that name nobody.
TEST_F(ChatMessageListModelTest, OnlyTheAuthorOfAnAnswerGetsItsActions)
{
    const auto session = signUpAda();
    ASSERT_TRUE(session);
    const QString ada = session->uid();
    const QString bob = QStringLiteral("bob");
    ChatRoom room;
    room.id = QStringLiteral("c1");
    room.type = ChatType::transcription;
    // Ada is both the signed-in user who writes this document and the first participant; the table
    // below expects her to be treated as the creator.
    room.participantIds = {ada, User::aiAssistant().uid.value(), bob};
    room.isGroupChat = true;
    test::runTask(services().store().setDocument(StorePaths::chatRoom(room.id), room.encode()));
    test::runTask(chat().loadChatRoom());
    // The loaded room stays, as the assertion checks, while its listeners go, leaving deliver() to
    // supply the messages.
    chat().removeListeners();
    ASSERT_TRUE(chat().chatRoom());

    Message bobsAnswer = message("bobs-answer", 1, AnalysisType::defaultType);
    bobsAnswer.requestedBy = bob;
    Message adasAnswer = message("adas-answer", 2, AnalysisType::summary);
    adasAnswer.requestedBy = ada;
    const QList<Message> messages{bobsAnswer, adasAnswer, message("unnamed", 3, AnalysisType::keyInsights),
                                  message("bobs-question", 4, std::nullopt, false, "When?", "bob")};
    // Flags follow the rows: Bob's answer, Ada's answer, the unnamed answer, Bob's question. Ada
    // gets her own answer and, as creator, the unnamed one, but not Bob's question. Bob gets the
    // answer he asked for and the question he sent.
    const struct
    {
        QString viewer;
        QList<bool> canEdit;
    } cases[] = {
        {ada, {false, true, true, false}},
        {bob, {true, false, false, true}},
    };
    for (const auto &viewer : cases) {
        // The same chat is set again with another viewer, so the flags must come from the current
        // viewer and not linger from the previous round.
        model.setSources(&chat(), nullptr, viewer.viewer);
        deliver(messages);
        ASSERT_EQ(model.rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(role(row, ChatMessageListModel::CanEditRole).toBool(), viewer.canEdit[row])
                << viewer.viewer.toStdString() << " row " << row;
    }
}

// A bubble lays out the start of a long message only: whole words where it
// can, never half a character; the rest is counted.
TEST_F(ChatMessageListModelTest, ALongMessageIsShownFromItsStartAndTheRestCounted)
{
    const qsizetype most = ChatMessageListModel::shownCharacters;
    const QString emoji = QStringLiteral("\U0001F600");
    // Cuts fall back to the end of the last whole word. Were the limit 100, words of seven
    // characters would show 100 - 100 % 7 = 98. The five-character case expects the full limit, so
    // it needs shownCharacters to be a multiple of five. The emoji takes two UTF-16 units at
    // positions most - 1 and most, so cutting at the limit would split the pair; one character
    // less is shown.
    const struct
    {
        const char *what;
        QString text;
        qsizetype shown;
    } cases[] = {
        {"a short message", QStringLiteral("Short."), 6},
        {"exactly the most", QString(most, QLatin1Char('a')), most},
        {"words of five", QStringLiteral("word ").repeated(200'000), most},
        {"words of seven", QStringLiteral("wordie ").repeated(150'000), most - most % 7},
        {"no space, a pair of surrogates across the cut",
         QString(most - 1, QLatin1Char('a')) + emoji + QString(10, QLatin1Char('b')), most - 1},
        {"no space at all", QString(most * 3, QLatin1Char('a')), most},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ChatMessageListModel::shownStart(testCase.text), testCase.text.left(testCase.shown)) << testCase.what;

    const QString megabyte = QStringLiteral("word ").repeated(200'000);
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    Message longOne = message("m2", 2, AnalysisType::defaultType, false);
    longOne.messageText = megabyte;
    deliver({message("m1", 1, AnalysisType::defaultType, false, "Hi"), longOne});
    ASSERT_EQ(ids(), (QStringList{"m1", "m2"}));
    EXPECT_EQ(role(0, ChatMessageListModel::ShownTextRole).toString(), QStringLiteral("Hi"));
    EXPECT_EQ(role(0, ChatMessageListModel::HiddenLengthRole).toInt(), 0);
    EXPECT_EQ(role(1, ChatMessageListModel::ShownTextRole).toString(), megabyte.left(most));
    // Counted in UTF-16 units, as QString::size() does: 200,000 times five is 1,000,000, less what
    // is shown. TextRole still returns the whole text, so the shortening affects display and not
    // the data.
    EXPECT_EQ(role(1, ChatMessageListModel::HiddenLengthRole).toInt(), megabyte.size() - most);
    EXPECT_EQ(role(1, ChatMessageListModel::TextRole).toString(), megabyte);
}

TEST_F(ChatMessageListModelTest, CopyReplacesTheClipboardWithTheTextOnly)
{
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    deliver({message("a", 1, AnalysisType::summary, true, "The **summary**.")});
    // Fills the clipboard with something different first, so the check cannot pass on leftover
    // content. The copied text keeps its markdown asterisks.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    model.copyText(QStringLiteral("a"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("The **summary**."));
}

TEST_F(ChatMessageListModelTest, AStreamedReplyIsOneRowThatTurnsIntoTheStoredMessage)
{
    test::FakeProviderSettings::writeConfigFile(server);
    AIMessageService replies(services().modelPreferences(), services().store(), std::nullopt, settings);
    model.setSources(&chat(), &replies, QStringLiteral("ann"));
    deliver({message("a", 1, AnalysisType::summary)});
    QString storedId;
    QObject::connect(&replies, &AIMessageService::replyEnded, [&](quint64, const QString &id) { storedId = id; });
    // The stream pauses at "rest" until the test releases it, which gives a stable moment to
    // inspect the half-written reply.
    server.enqueue(FakeReply::stream()
                       .sendEvent(test::chatDelta(QStringLiteral("Ship ")))
                       .waitFor(QStringLiteral("rest"))
                       .sendEvent(test::chatDelta(QStringLiteral("on Monday.")))
                       .sendEvent("[DONE]"));
    // Started without waiting for its end: the reply cannot finish before the release further
    // down, so running the task to completion here would never return.
    auto asking = start(replies.sendMessage(QStringLiteral("When?"), QStringLiteral("ctx"), QString(),
                                            QStringLiteral("gpt-6-luna"), {}, AnalysisType::defaultType));
    ASSERT_TRUE(test::processEventsUntil([&] { return model.rowCount() == 2; }));
    EXPECT_TRUE(role(1, ChatMessageListModel::IsStreamingRole).toBool());
    EXPECT_EQ(role(1, ChatMessageListModel::TextRole).toString(), QStringLiteral("Ship "));
    EXPECT_FALSE(role(1, ChatMessageListModel::CanEditRole).toBool());

    // Watching begins once the first half is in place, so the counts cover just the step from the
    // half reply to the finished one.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Counts inserts, removals and moves together. Swapping the row for a new one would leave
    // rowCount() at 2 but still show up here.
    int rowSteps = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++rowSteps; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++rowSteps; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++rowSteps; });
    server.release(QStringLiteral("rest"));
    ASSERT_TRUE(test::processEventsUntil([&] { return asking.isFinished(); }));
    EXPECT_EQ(role(1, ChatMessageListModel::TextRole).toString(), QStringLiteral("Ship on Monday."));
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_FALSE(storedId.isEmpty());
    EXPECT_EQ(role(1, ChatMessageListModel::MessageIdRole).toString(), storedId);
    // The growing reply changes its one row: its text, then its id, which a
    // delegate must learn too.
    EXPECT_EQ(rowSteps, 0);
    ASSERT_EQ(changes.size(), 2);
    for (const QList<QVariant> &change : changes)
        EXPECT_EQ(change.at(0).toModelIndex().row(), 1);
    // Argument 2 of dataChanged is the list of changed roles. The text change must name the shown
    // text as well, or a delegate bound to that role would keep the old half.
    EXPECT_EQ(changes.at(0).at(2).value<QList<int>>(),
              (QList<int>{ChatMessageListModel::TextRole, ChatMessageListModel::ShownTextRole}));
    EXPECT_EQ(changes.at(1).at(2).value<QList<int>>(), QList<int>{ChatMessageListModel::MessageIdRole});

    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // The helper's id is a placeholder, overwritten with the stored one. That shared id lets the
    // model recognise the chat's copy as the row it already has, instead of adding a third.
    Message stored = message("x", 2, AnalysisType::defaultType, true, "Ship on Monday.");
    stored.id = storedId;
    deliver({message("a", 1, AnalysisType::summary), stored});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(inserts.size(), 0);
    EXPECT_FALSE(role(1, ChatMessageListModel::IsStreamingRole).toBool());
    EXPECT_FALSE(model.isStreaming());
}

// An answer the store could not take is never shown as if kept: its row
// says it is not saved yet until the store takes it, and then stays one
// row that the chat's stored message replaces in place.
TEST_F(ChatMessageListModelTest, AnAnswerWaitingForTheStoreSaysItIsNotSavedYet)
{
    test::FakeProviderSettings::writeConfigFile(server);
    // Gives up on a locked file at once, as on a server that cannot be reached.
    store::DocumentStore away(dataFolder() + QStringLiteral("/away.sqlite"), 1ms);
    away.setSignedInUid(QStringLiteral("ann"));
    ChatRoom room;
    room.id = QStringLiteral("c1");
    room.participantIds = {QStringLiteral("ann"), User::aiAssistant().uid.value()};
    // Written while the file is still unlocked; under the lock taken later, this write would give
    // up after 1 ms.
    test::runTask(away.setDocument(StorePaths::chatRoom(room.id), room.encode()));
    ReplyOutbox outbox(away, ReplyOutbox::pathFor(dataFolder(), QStringLiteral("ann")));
    // Replies are stored in the separate database while chat() stays on the ordinary one, so a
    // saved reply does not reach the chat by itself and deliver() plays that part. Declared after
    // the store and the outbox it uses, so it is destroyed before them.
    AIMessageService replies(services().modelPreferences(), away, room.id, settings);
    replies.setReplyOutbox(&outbox);
    model.setSources(&chat(), &replies, QStringLiteral("ann"));
    deliver({message("a", 1, AnalysisType::summary)});
    // Means that the attempt to store has ended, not that it succeeded: it turns true below while
    // the file is still locked.
    bool stored = false;
    QObject::connect(&replies, &AIMessageService::storingFinished, [&] { stored = true; });
    server.enqueue(
        FakeReply::stream().sendEvent(test::chatDelta(QStringLiteral("Ship on Monday."))).sendEvent("[DONE]"));
    {
        // The lock lasts to the end of this block, so the checks inside see the refused write, and
        // the retry after the block finds the file free.
        test::StoreWriteLock lock(away.databasePath());
        test::runTask(replies.sendMessage(QStringLiteral("When?"), QStringLiteral("ctx"), QString(),
                                          QStringLiteral("gpt-6-luna"), {}, AnalysisType::defaultType));
        ASSERT_TRUE(test::processEventsUntil([&] { return stored; }));
        ASSERT_EQ(model.rowCount(), 2);
        EXPECT_EQ(role(1, ChatMessageListModel::TextRole).toString(), QStringLiteral("Ship on Monday."));
        EXPECT_TRUE(role(1, ChatMessageListModel::IsUnsavedRole).toBool());
        EXPECT_EQ(role(1, ChatMessageListModel::UnsavedNoteRole).toString(),
                  QStringLiteral("Not saved yet — it will be saved when the server is back."));
        EXPECT_FALSE(role(1, ChatMessageListModel::IsStreamingRole).toBool());
        EXPECT_FALSE(role(1, ChatMessageListModel::CanEditRole).toBool()) << "nothing in the chat to edit yet";
    }
    // Taken before the retry, to show that the row keeps this id once the answer is saved and the
    // chat delivers it.
    const QString storedId = role(1, ChatMessageListModel::MessageIdRole).toString();
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // The retry is timed by the test's clock, but the write itself finishes through the event
    // loop, so the outbox has to be waited for after the advance.
    clock().advance(ReplyOutbox::firstRetryDelay);
    ASSERT_TRUE(test::processEventsUntil([&] { return outbox.waitingReplies(room.id).isEmpty(); }));
    // The chat has not delivered the answer yet, so the row must outlive its place in the outbox,
    // or the answer would vanish for a moment.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(role(1, ChatMessageListModel::IsUnsavedRole).toBool());
    EXPECT_TRUE(role(1, ChatMessageListModel::UnsavedNoteRole).toString().isEmpty());

    Message written = message("x", 2, AnalysisType::defaultType, true, "Ship on Monday.");
    written.id = storedId;
    deliver({message("a", 1, AnalysisType::summary), written});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(role(1, ChatMessageListModel::MessageIdRole).toString(), storedId);
    // The spies span both the save and the delivery, so neither step may replace the row.
    EXPECT_EQ(inserts.size(), 0);
    EXPECT_EQ(removals.size(), 0);
}

TEST_F(ChatMessageListModelTest, AFailedReplyLeavesNoRow)
{
    test::FakeProviderSettings::writeConfigFile(server);
    AIMessageService replies(services().modelPreferences(), services().store(), std::nullopt, settings);
    model.setSources(&chat(), &replies, QStringLiteral("ann"));
    // The connection drops after some text has arrived, so a partial row may already exist and has
    // to be taken away again.
    server.enqueue(FakeReply::stream().sendEvent(test::chatDelta(QStringLiteral("Half"))).thenDrop());
    const std::optional<QString> failure = test::runTask(replies.sendMessage(
        QStringLiteral("When?"), QString(), QString(), QStringLiteral("gpt-6-luna"), {}, AnalysisType::defaultType));
    // The task's result holds a value on failure. Nothing was delivered to the chat, so a row left
    // over could come from the failed reply alone.
    EXPECT_TRUE(failure.has_value());
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ChatMessageListModelTest, AnAnalysisWindowListsOnlyItsMessageAndLosesItWhenDeleted)
{
    // Set before the sources, so the filter is in place when the first messages arrive.
    model.setOnlyMessageId(QStringLiteral("b"));
    model.setSources(&chat(), nullptr, QStringLiteral("ann"));
    deliver({message("a", 1, AnalysisType::summary), message("b", 2, AnalysisType::keyInsights)});
    EXPECT_EQ(ids(), QStringList{"b"});
    // With "b" gone the list becomes empty; it must not fall back to showing "a".
    deliver({message("a", 1, AnalysisType::summary)});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace quorvel
