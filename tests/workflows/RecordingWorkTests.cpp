/*
 * Takes RecordingWork through the life of a recording's transcript: storing it in a chat room,
 * asking for summary, title and action items, opening the recording again, resampling its audio
 * and showing its state in QML. A fake server hands out queued replies in the order of the
 * requests and its fallback reply once the queue is empty, so the order in which a test queues
 * them must match the order in which the work asks. Each work gets its session before it is used.
 * The tests start its tasks, move a manual clock while they wait, and then compare the work's
 * properties, the stored documents and the number of requests.
 */
#include "WorkflowGraph.h"
#include "fakes/FakeProviderTest.h"
#include "support/WithServices.h"

#include "workflows/RecordingWork.h"

#include "ai/AIMessageService.h"
#include "ai/FailureReport.h"
#include "models/ActionItem.h"
#include "models/ChatRoom.h"
#include "models/Message.h"
#include "models/NotificationNames.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/LogCapture.h"
#include "services/AuthService.h"
#include "services/ChatRoomService.h"
#include "services/RecordingChatRooms.h"
#include "services/RecordingInfoUpdates.h"
#include "services/RecordingManager.h"
#include "services/ResamplingError.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "services/UserService.h"
#include "support/AudioFixtures.h"
#include "support/RulesSetAside.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>

namespace quorvel {
namespace {

using test::FakeReply;

// Builds one piece of a streamed chat answer. For "Hi" it gives
// {"choices":[{"delta":{"content":"Hi"},"index":0}]}. The compact form matters because an event's
// data must stay on one line; a line break inside the content is escaped by the JSON writer.
QByteArray delta(const QString &content)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                             {QStringLiteral("delta"),
                                                              QJsonObject{{QStringLiteral("content"), content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

// Sends the whole text as a single event, followed by the marker that ends the stream. An empty
// text therefore makes a stream that ends properly but says nothing, which the test of empty
// summaries needs.
FakeReply chatStream(const QString &text)
{
    return FakeReply::stream().sendEvent(delta(text)).sendEvent("[DONE]");
}

// A title is answered in one piece, with the text under "message", whereas summaries and action
// items are streamed with the text under "delta". The two builders are not interchangeable in the
// queue.
FakeReply titleAnswer(const QString &title)
{
    return FakeReply::json(200,
                           QJsonObject{{QStringLiteral("choices"),
                                        QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                                QJsonObject{{QStringLiteral("content"), title}}}}}}});
}

// The recordings store's side, recorded.
class RecordedUpdates : public RecordingInfoUpdates
{
public:
    // Keeps the recording it was given, so a test can read which chat id was reported, and then
    // ends at once so that a caller awaiting it goes on.
    QCoro::Task<> updateRecordingChatId(Recording recording) override
    {
        chatIdUpdates.append(recording);
        co_return;
    }
    void updateRecordingInfo(QString recordingId, std::optional<QString> chatId, std::optional<QString> title,
                             std::optional<QString> summary) override
    {
        // Each call becomes one row in the order recording id, chat id, title, summary. A value
        // that was not given is written as an empty string, so a row can be compared as a plain
        // list but does not tell "not given" from "empty".
        infoUpdates.append(
            {recordingId, chatId.value_or(QString()), title.value_or(QString()), summary.value_or(QString())});
    }
    // Leaves the file alone. The test that checks a real replacement passes the RecordingManager
    // in place of this recorder.
    QCoro::Task<> replaceRecordingFile(Recording, QString) override { co_return; }

    QList<Recording> chatIdUpdates;
    QList<QStringList> infoUpdates;
};

// Gives an equal recording at each call: the test of change signals sets it a second time and
// expects silence. The id is fixed as well, so a test that needs several recordings has to set ids
// of its own, or they would share one room. The date is in UTC, which keeps it independent of the
// machine's time zone.
Recording localRecording()
{
    Recording recording;
    recording.id = QStringLiteral("rec-1");
    recording.fileName = QStringLiteral("rec-1.m4a");
    recording.createdAt = QDateTime(QDate(2025, 1, 15), QTime(9, 0), QTimeZone::utc());
    recording.duration = 42;
    return recording;
}

// Joins the application's services with the fake AI server. It starts each test with settings that
// point to that server and with the store's access rules in force, but with nobody signed in,
// since some tests need the state without a profile or care about the order of accounts.
class RecordingWorkTest : public test::WithServices<test::WorkflowGraph, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Written before a test makes its first work, so the AI services count as set up by
        // default. Tests about missing keys write the file again with a list of providers; an
        // empty list leaves none set up.
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(store());
    }

    store::DocumentStore &store() { return services().store(); }
    // The assistant takes part in rooms under a user id of its own. Tests use it to check who
    // wrote a message and that nothing is filed under the assistant itself.
    static QString ai() { return User::aiAssistant().uid.value(); }

    // Creates the account as well as signing in, so it is for the first time a name is used. To
    // come back to an earlier user the tests call auth().signIn() with the same address and
    // password. Returns the new user's id, or an empty string if no profile came.
    QString signIn(const QString &name)
    {
        test::runTask(services().auth().createAccount(name + QStringLiteral("@example.org"), QStringLiteral("secret1"),
                                                      name, QString()));
        const std::optional<User> &user = services().users().currentUser();
        // Waits for the name and not just for any profile: when one account follows another
        // without signing out, the earlier user's profile may still be the current one for a
        // moment.
        EXPECT_TRUE(test::processEventsUntil([&] { return user && user->fullName == name; }));
        return user ? user->uid.value_or(QString()) : QString();
    }

    // Runs the task to its end, advancing the manual clock while it waits.
    template<typename T>
    void drive(QCoro::Task<T> task)
    {
        test::StartedTask<T> started = start(std::move(task));
        // Bounds the wait: 600 rounds of 250 ms move the manual clock by at most 150 seconds.
        // Without these steps a task that pauses between attempts would never go on, because its
        // clock stands still by itself.
        for (int round = 0; round < 600 && !started.isFinished(); ++round) {
            test::processEventsUntil([&] { return started.isFinished(); }, 20);
            clock().advance(std::chrono::milliseconds(250));
        }
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks still run. Only the end of the task is checked here, not its result; a test
        // that expects an error uses failureOf().
        ASSERT_TRUE(started.isFinished());
    }

    // Runs events, advancing the manual clock, until `done` holds or ten
    // seconds of the clock have passed.
    void settle(const std::function<bool()> &done)
    {
        // Returns without complaint when the time is up, so the caller has to check the outcome
        // itself. A condition that never holds is a way to let all 40 rounds, ten seconds of the
        // clock, go by.
        for (int round = 0; round < 40 && !done(); ++round) {
            test::processEventsUntil(done, 20);
            clock().advance(std::chrono::milliseconds(250));
        }
    }

    // Reads the collection anew at each call, so calls before and after a step show what the step
    // stored.
    std::vector<store::DocumentSnapshot> documents(const QString &collection)
    {
        return test::runTask(store().getDocuments(store::Query(collection))).documents();
    }

    // The works under test hold its address. As a member of the fixture it outlives them, since
    // they are locals of the test body.
    RecordedUpdates updates;
};

// Follows the full run after a transcript is stored and looks at each place where its results must
// appear: the room, the user's copies of the messages, the work's own properties, the recordings
// store's side and the action items.
TEST_F(RecordingWorkTest, ANewTranscriptGetsItsRoomMessageSummaryTitleAndActionItems)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    // The queue mirrors the order of requests: the summary as a stream, the title in one piece,
    // the action items as a stream. A further request between them would take the next one's reply
    // and shift all that follow.
    server.enqueue(chatStream(QStringLiteral("The team agreed to ship on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    // The list is wrapped in a code fence, and its second item has neither assignee nor priority.
    // Both must be read, which is why two items are expected below.
    server.enqueue(chatStream(QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Ship\",\"assignee\":\"Ann\","
                                             "\"priority\":\"urgent\"},{\"text\":\"Tell QA\"}]}\n```")));
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());

    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));

    const std::vector<store::DocumentSnapshot> rooms = documents(QStringLiteral("chatrooms"));
    ASSERT_EQ(rooms.size(), 1);
    const ChatRoom room = ChatRoom::decode(rooms.front().data());
    // The order counts in this comparison: the user comes first and the assistant second.
    EXPECT_EQ(room.participantIds, (QStringList{uid, ai()}));
    EXPECT_EQ(room.type, ChatType::direct);
    EXPECT_EQ(room.recordingId, QStringLiteral("rec-1"));
    EXPECT_EQ(room.summary, QStringLiteral("The team agreed to ship on Monday."));
    EXPECT_EQ(room.chatTitle, QStringLiteral("Monday release"));

    QList<Message> copies;
    // Messages are kept as a copy per participant, so the path names both the user and the room.
    for (const store::DocumentSnapshot &copy : documents(StorePaths::messages(uid, room.id)))
        copies.append(Message::decode(copy.data()));
    // Searched by kind and not by position, because the room may hold other messages of the run,
    // such as the reply with the action items.
    const auto transcript = std::find_if(
        copies.begin(), copies.end(), [](const Message &m) { return m.analysisType == AnalysisType::transcription; });
    // Has to stop the test when nothing is found, as the lines below dereference the iterator.
    ASSERT_NE(transcript, copies.end());
    EXPECT_EQ(transcript->messageText, QStringLiteral("Anna: we ship on Monday."));
    EXPECT_EQ(transcript->fromId, ai());
    EXPECT_EQ(transcript->isRead, false);
    // The assistant is a participant but keeps no copies; the copy meant for it must not be
    // written at all. The same holds for the action items at the end of this test.
    EXPECT_TRUE(documents(StorePaths::messages(ai(), room.id)).empty());

    EXPECT_EQ(model.recording()->chatTitle, QStringLiteral("Monday release"));
    EXPECT_EQ(model.title(), QStringLiteral("Monday release"));
    EXPECT_EQ(model.summary(), QStringLiteral("The team agreed to ship on Monday."));
    EXPECT_TRUE(model.summaryFailure().isEmpty());
    ASSERT_FALSE(updates.infoUpdates.isEmpty());
    // Only the last report is compared. Earlier ones may have gone out before the title was known,
    // but in the end the store's side must have heard of room, title and summary together.
    EXPECT_EQ(updates.infoUpdates.last(),
              (QStringList{"rec-1", room.id, "Monday release", "The team agreed to ship on Monday."}));
    // Both flags must be back to idle once the task has ended, or a window bound to them would go
    // on showing work in progress.
    EXPECT_FALSE(model.isGeneratingSummaryAndTitle());
    EXPECT_FALSE(model.loading());

    QList<ActionItem> items;
    for (const store::DocumentSnapshot &item : documents(StorePaths::actionItems(uid)))
        items.append(ActionItem::decode(item.data()));
    ASSERT_EQ(items.size(), 2);
    for (const ActionItem &item : items) {
        // Each item has to lead back to its room and its recording, and name the user who had it
        // made.
        EXPECT_EQ(item.chatId, room.id);
        EXPECT_EQ(item.recordingId, QStringLiteral("rec-1"));
        EXPECT_EQ(item.createdBy, uid);
        // The room's participants include the assistant, so this fails if items are shared with
        // the participant list as it stands.
        EXPECT_FALSE(item.sharedWith.contains(ai()));
    }
    EXPECT_TRUE(documents(StorePaths::actionItems(ai())).empty());
}

// A failure belongs in the work's summaryFailure(), where the window shows it, and not in stored
// data, where it would pass for a summary or a message.
TEST_F(RecordingWorkTest, AFailedSummaryStoresNoSummaryAndNoErrorInTheChat)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    // Leaves the follow-up with only the summary and its title to ask for. Where action items are
    // not the subject, the tests switch them off so that no third request uses up a queued reply
    // or alters the counts.
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    // As the fallback, the error answers the first request and each retry alike, so the test need
    // not know how many attempts are made.
    server.setFallbackReply(FakeReply::json(500, QJsonObject{}));
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());

    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));

    // The window says why no summary came, though the chat keeps no trace.
    EXPECT_FALSE(model.isGeneratingSummaryAndTitle());
    EXPECT_FALSE(model.summaryFailure().isEmpty());
    const std::vector<store::DocumentSnapshot> rooms = documents(QStringLiteral("chatrooms"));
    ASSERT_EQ(rooms.size(), 1);
    // The summary must be absent, not an empty text.
    EXPECT_FALSE(ChatRoom::decode(rooms.front().data()).summary);
    const std::vector<store::DocumentSnapshot> copies = documents(StorePaths::messages(uid, rooms.front().id()));
    // One message means the transcript alone: an error stored as a chat message would make two.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(Message::decode(copies.front().data()).analysisType, AnalysisType::transcription);
}

// An empty reply is no summary: kept, the room would count as summarised
// for good. A room an earlier version left with such a summary is
// summarised again when it is opened.
TEST_F(RecordingWorkTest, AnEmptySummaryReplyIsAFailureAndABlankSummaryIsWrittenAgain)
{
    signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    QString chatId;
    // One reply has no text at all and the other only white space; both must count as no summary.
    for (const char *reply : {"", " \n "}) {
        server.setFallbackReply(chatStream(QString::fromUtf8(reply)));
        Recording recording = localRecording();
        // The hash of the reply gives each round its own recording, so the second round does not
        // find the room made by the first.
        recording.id = QStringLiteral("rec-") + QString::number(qHash(QByteArray(reply)));
        RecordingWork model(RecordingSource::local(recording), services().workflowServices(), &updates);
        model.setSession(services().sessions().session());
        drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
        ASSERT_NE(model.chatRoomService(), nullptr);
        // Kept beyond the loop: the room of the last round is the one opened again below.
        chatId = model.chatRoomService()->chatId();
        EXPECT_FALSE(model.summaryFailure().isEmpty()) << "reply: '" << reply << "'";
        const store::DocumentSnapshot room = test::runTask(store().getDocument(StorePaths::chatRoom(chatId)));
        EXPECT_FALSE(ChatRoom::decode(room.data()).summary) << "reply: '" << reply << "'";
    }

    // Puts the blank summary straight into the store, since the work itself no longer writes one,
    // as the loop above has just shown.
    test::runTask(
        store().updateDocument(StorePaths::chatRoom(chatId), {{QStringLiteral("summary"), QStringLiteral(" ")}}));
    server.setFallbackReply(chatStream(QStringLiteral("Shipping on Monday.")));
    RemoteRecording remote;
    // This id differs from the one the room was made for, so it is the chat id that leads to the
    // room here.
    remote.id = QStringLiteral("rec-reopened");
    remote.chatId = chatId;
    remote.fileName = QStringLiteral("rec-1.m4a");
    RecordingWork reopened(RecordingSource::remote(remote), services().workflowServices(), &updates);
    reopened.setSession(services().sessions().session());
    // With false, setupChatRoom() binds to a room that exists and makes none. It also asks for a
    // missing summary, and its task ends only after that, so the result can be read right away.
    drive(reopened.setupChatRoom(false));
    EXPECT_EQ(reopened.summary(), QStringLiteral("Shipping on Monday."));
    const store::DocumentSnapshot room = test::runTask(store().getDocument(StorePaths::chatRoom(chatId)));
    EXPECT_EQ(ChatRoom::decode(room.data()).summary, QStringLiteral("Shipping on Monday."));
}

// Extracting action items that saves none says why, for the Tasks tab to
// show: a failure is never an empty list. The default model is served by
// Groq, so a user who set up only OpenAI learns that Groq is missing.
TEST_F(RecordingWorkTest, AnExtractionThatSavesNoItemsSaysWhy)
{
    // The text is compared in full because the user acts on it: it has to name the service that is
    // missing and the place to enter its key.
    const QString groqMissing = QStringLiteral("No service is configured for Groq: this model is served by Groq, and "
                                               "no Groq key is set. Enter the address and key of Groq in Settings > "
                                               "Models.");
    // An empty failure text means that the extraction is expected to succeed. The saved items are
    // those of the case's own room.
    struct Case
    {
        const char *name;
        QList<ProviderId> setUp;
        FakeReply reply;
        QString failure;
        qsizetype savedItems;
    };
    const QList<ProviderId> everyProvider(allProviders.begin(), allProviders.end());
    const Case cases[] = {
        {"only OpenAI set up", {ProviderId::OpenAI}, chatStream(QStringLiteral("unused")), groqMissing, 0},
        {"the service fails", everyProvider, FakeReply::json(500, QJsonObject{}),
         QString::fromLatin1(FailureReport::serviceFailureText), 0},
        {"a reply without a list", everyProvider, chatStream(QStringLiteral("Sorry, I cannot help.")),
         QStringLiteral("The AI's reply held no list of action items that could be read."), 0},
        {"a list", everyProvider, chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"}]}")), QString(), 1},
    };
    const QString uid = signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    int recordingNumber = 0;
    for (const Case &c : cases) {
        // Written anew for each case and before its work is made. The first case leaves Groq
        // without a key, so the later ones have to put it back.
        test::FakeProviderSettings::writeConfigFile(server, c.setUp);
        Recording recording = localRecording();
        recording.id = QStringLiteral("rec-case-%1").arg(++recordingNumber);
        RecordingWork model(RecordingSource::local(recording), services().workflowServices(), &updates);
        model.setSession(services().sessions().session());
        // Stores the text without starting the follow-up, so no request is made yet and the reply
        // set below is met by the extraction alone.
        drive(model.storeTranscript(QStringLiteral("Anna: we ship on Monday.")));
        ASSERT_NE(model.chatRoomService(), nullptr) << c.name;
        const QString chatId = model.chatRoomService()->chatId();
        server.setFallbackReply(c.reply);
        // Set up only after the transcript is stored, so that it hears nothing but the extraction.
        QSignalSpy failureSignals(&model, &RecordingWork::actionItemsFailureChanged);

        drive(model.runActionItemsAnalysis(QStringLiteral("Anna: we ship on Monday."), {}));

        EXPECT_EQ(model.actionItemsFailure(), c.failure) << c.name;
        // A failure has to be signalled at least once, and a success not at all: the text was
        // empty before and stays empty, so a binding has nothing to update.
        EXPECT_EQ(failureSignals.isEmpty(), c.failure.isEmpty()) << c.name;
        EXPECT_FALSE(model.loading()) << c.name;
        qsizetype saved = 0;
        // Items of earlier cases would lie in the same collection of the user, so only those that
        // carry this room's id are counted.
        for (const store::DocumentSnapshot &item : documents(StorePaths::actionItems(uid)))
            saved += ActionItem::decode(item.data()).chatId == chatId ? 1 : 0;
        EXPECT_EQ(saved, c.savedItems) << c.name;
    }
}

// A summary that failed for want of a key comes once the key is saved in
// the settings, in the recording that is open: nobody has to open another
// recording and come back. Settings saved again later ask for nothing more.
TEST_F(RecordingWorkTest, AKeySavedInTheSettingsBringsTheOpenRecordingsMissingSummaryAndTitle)
{
    signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    // With no service set up the summary fails before anything is sent, which the request count of
    // 0 below confirms.
    test::FakeProviderSettings::writeConfigFile(server, {});
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
    ASSERT_TRUE(model.summaryFailure().contains(QStringLiteral("Settings > Models")))
        << model.summaryFailure().toStdString();
    ASSERT_EQ(server.requestCount(), 0);

    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    // The settings are written before they are announced: the run that the notification starts
    // must already find the key.
    test::FakeProviderSettings::writeConfigFile(server);
    services().notifications().post(NotificationNames::providerSettingsChanged);
    // Waits for the title and for the end of the run, because the title may be there while the run
    // still counts as under way.
    settle([&] { return model.title() == QStringLiteral("Monday release") && !model.isGeneratingSummaryAndTitle(); });

    EXPECT_EQ(model.summary(), QStringLiteral("Shipping on Monday."));
    EXPECT_EQ(model.title(), QStringLiteral("Monday release"));
    EXPECT_TRUE(model.summaryFailure().isEmpty());
    // One request for the summary and one for the title.
    EXPECT_EQ(server.requestCount(), 2);

    services().notifications().post(NotificationNames::providerSettingsChanged);
    // The condition never holds, so ten seconds of the clock pass. An unwanted request thus gets
    // time to show up before the count is compared.
    settle([] { return false; });
    EXPECT_EQ(server.requestCount(), 2);
}

// Address, Tab, key, Enter in quick succession: the address's save starts a
// summary run that fails and waits; the key's save arrives during that wait.
// The last settings saved win: the run's end asks again, with the key.
TEST_F(RecordingWorkTest, SettingsSavedDuringASummaryRunAreUsedWhenItEnds)
{
    signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    test::FakeProviderSettings::writeConfigFile(server, {});
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
    ASSERT_FALSE(model.summaryFailure().isEmpty());

    // The address alone: a run starts, fails at once and waits on the clock.
    services().notifications().post(NotificationNames::providerSettingsChanged);
    // The second notification has to fall into a run that is under way. Without this wait both
    // could arrive before the run starts, and the overlap would not be tested.
    ASSERT_TRUE(test::processEventsUntil([&] { return model.isGeneratingSummaryAndTitle(); }));
    // The key, within the run's wait.
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    test::FakeProviderSettings::writeConfigFile(server);
    services().notifications().post(NotificationNames::providerSettingsChanged);
    // Moving the clock is what ends the first run's wait. Only then can the key be put to use, and
    // the title shows that it was.
    settle([&] { return model.title() == QStringLiteral("Monday release") && !model.isGeneratingSummaryAndTitle(); });

    EXPECT_EQ(model.summary(), QStringLiteral("Shipping on Monday."));
    EXPECT_EQ(model.title(), QStringLiteral("Monday release"));
    EXPECT_TRUE(model.summaryFailure().isEmpty()) << model.summaryFailure().toStdString();
    // The count covers both runs. The first had no key to send with, and the summary must not be
    // asked for once by each run.
    EXPECT_EQ(server.requestCount(), 2);
}

// The summary came, its title did not: the title is asked again wherever a
// missing summary is (here: settings saved), and why it failed is shown.
TEST_F(RecordingWorkTest, AFailedTitleIsSaidAndAskedAgainWithTheSummarysRetries)
{
    signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    // One good reply for the summary, then 503 for whatever follows, so it is the title that
    // fails, along with any retry of it.
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.setFallbackReply(FakeReply::json(503, QJsonObject{}));
    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
    ASSERT_EQ(model.summary(), QStringLiteral("Shipping on Monday."));
    // A failed title shares the property with a failed summary. The opening words tell the user
    // which of the two is missing.
    EXPECT_TRUE(model.summaryFailure().startsWith(QStringLiteral("No title came: ")))
        << model.summaryFailure().toStdString();
    EXPECT_NE(model.title(), QStringLiteral("Monday release"));

    // The queue goes before the fallback, which is still the 503. If the work asked for the
    // summary again, that request would take this reply and the title would fail once more, so the
    // test also shows that only the title is asked for.
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    services().notifications().post(NotificationNames::providerSettingsChanged);
    settle([&] { return model.title() == QStringLiteral("Monday release") && !model.isGeneratingSummaryAndTitle(); });

    EXPECT_EQ(model.title(), QStringLiteral("Monday release"));
    EXPECT_TRUE(model.summaryFailure().isEmpty()) << model.summaryFailure().toStdString();
}

// One wish, one request. A room made before the transcript (a rename) checks
// for a missing summary while the transcript's own summary is under way:
// that one counts as asked. Extracting the items again, or pressing again
// while an extraction runs, makes no item twice.
TEST_F(RecordingWorkTest, OneWishMakesOneRequestAndNoItemTwice)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));

    // With true a room is made if there is none. The task is started but not driven to its end, so
    // that its check for a missing summary overlaps with the transcript stored below.
    test::StartedTask<void> renamed = start(model.setupChatRoom(true));
    // The transcript must meet a room that is already there; otherwise storing it would make the
    // room and the two tasks would not compete.
    ASSERT_TRUE(test::processEventsUntil([&] { return model.chatRoomService() != nullptr; }));
    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
    settle([&] { return renamed.isFinished() && !model.isGeneratingSummaryAndTitle(); });
    ASSERT_TRUE(renamed.isFinished());
    EXPECT_EQ(model.title(), QStringLiteral("Monday release"));
    // Two askers share one run: a summary asked for twice would take the title's reply and raise
    // the count.
    EXPECT_EQ(server.requestCount(), 2) << "one summary and one title";

    const QString items = QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"},{\"text\":\"Tell QA\"}]}");
    server.enqueue(chatStream(items));
    // " ship " differs from "Ship" only in case and spaces and counts as the same item, so of
    // these three only "Book the room" is new: 2 saved items become 3.
    server.enqueue(chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\" ship \"},{\"text\":\"Tell QA\"},"
                                             "{\"text\":\"Book the room\"}]}")));
    server.enqueue(chatStream(items));
    const auto savedItems = [&] { return documents(StorePaths::actionItems(uid)).size(); };

    // Pressed twice: the second press while the first runs asks nothing.
    test::StartedTask<std::optional<QString>> first =
        start(model.runActionItemsAnalysis(QStringLiteral("Anna: we ship on Monday."), {}));
    // This call runs into the extraction started above and must end without asking. If it did ask,
    // it would take the reply queued for the next step and the counts below would be off.
    drive(model.runActionItemsAnalysis(QStringLiteral("Anna: we ship on Monday."), {}));
    settle([&] { return first.isFinished(); });
    ASSERT_TRUE(first.isFinished());
    // Summary, title and a single extraction for the two presses.
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_EQ(savedItems(), 2u);

    // Again: only the item not made before is added.
    drive(model.runActionItemsAnalysis(QStringLiteral("Anna: we ship on Monday."), {}));
    EXPECT_EQ(savedItems(), 3u);
    EXPECT_TRUE(model.actionItemsFailure().isEmpty());

    // Once more with the same items: nothing is added, and nothing failed.
    drive(model.runActionItemsAnalysis(QStringLiteral("Anna: we ship on Monday."), {}));
    // Both items exist already, so the reply adds none. That is no failure, unlike a reply in
    // which no list could be read, and the failure text has to stay empty.
    EXPECT_EQ(savedItems(), 3u);
    EXPECT_TRUE(model.actionItemsFailure().isEmpty());
    // The count of 3 grew by one for each of the two later extractions. Asking again is allowed
    // once the earlier run has ended; it is the saving that skips known items.
    EXPECT_EQ(server.requestCount(), 5);
}

// Nobody is signed in here, so there is no user for whom a room could be made. The task must end
// with the error of RecordingChatRooms before it sends anything to the AI service.
TEST_F(RecordingWorkTest, NoRoomIsMadeWithoutAProfile)
{
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    const AppError error = failureOf(model.storeTranscriptionMessage(QStringLiteral("text")));
    EXPECT_EQ(error.domain(), QString::fromLatin1(RecordingChatRooms::errorDomain));
    EXPECT_EQ(server.requestCount(), 0);
    // The account is made only now, after the failed attempt. Neither that attempt nor the sign-up
    // may have left a room behind.
    signIn(QStringLiteral("Ada"));
    EXPECT_TRUE(documents(QStringLiteral("chatrooms")).empty());
}

// Two users have a recording with the same id. Looking for a room must pass over the other user's,
// and a room found later has to be reported exactly once.
TEST_F(RecordingWorkTest, BindingFindsOnlyTheUsersRoomOfTheRecording)
{
    const QString other = signIn(QStringLiteral("Bob"));
    test::runTask(RecordingChatRooms::createRoom(services().store(), other, localRecording()));
    const QString uid = signIn(QStringLiteral("Ada"));
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());

    // Finds nothing and makes nothing. hasTranscription() goes to false here, which is a known
    // answer and not the unset value that a work has before it has looked.
    drive(model.setupChatRoom(false));
    EXPECT_EQ(model.chatRoomService(), nullptr);
    EXPECT_EQ(model.hasTranscription(), false);

    const ChatRoom own = test::runTask(RecordingChatRooms::createRoom(services().store(), uid, localRecording()));
    drive(model.setupChatRoom(false));
    ASSERT_NE(model.chatRoomService(), nullptr);
    EXPECT_EQ(model.chatRoomService()->chatId(), own.id);
    // Only the second setup has a room to report; the first one, which found none, must not have
    // sent an update.
    ASSERT_EQ(updates.chatIdUpdates.size(), 1);
    EXPECT_EQ(updates.chatIdUpdates.front().chatId, own.id);
    EXPECT_EQ(model.recording()->chatId, own.id);
    // Being bound to a room gives the work a remote recording, although it was made from a local
    // one. Its title is still the file name, and its size is left unset.
    ASSERT_TRUE(model.remoteRecording());
    EXPECT_EQ(model.remoteRecording()->chatTitle, QStringLiteral("rec-1.m4a"));
    EXPECT_FALSE(model.remoteRecording()->fileSize);
}

// Anyone can make a room carrying a recording's id and add the recording's
// user to it once the two are contacts: the recording still
// gets a room of its own, and nothing of it reaches the other room.
TEST_F(RecordingWorkTest, AStrangersRoomWithTheRecordingsIdNeverGetsItsTranscript)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    services().auth().signOut();
    const QString other = signIn(QStringLiteral("Bob"));
    // Bob's room carries the same recording id as Ada's recording, so a search by that id alone
    // would find it as soon as Ada takes part in it.
    const ChatRoom foreign = test::runTask(RecordingChatRooms::createRoom(services().store(), other, localRecording()));
    // Has to come before the update: a participant can be added only once the two are contacts.
    test::listAsContact(store(), other, uid);
    test::runTask(store().updateDocument(StorePaths::chatRoom(foreign.id),
                                         {{QStringLiteral("participantIds"), store::Array{other, ai(), uid}}}));
    services().auth().signOut();
    // Ada's account exists already, so she signs in here and is not created a second time.
    test::runTask(services().auth().signIn(QStringLiteral("Ada@example.org"), QStringLiteral("secret1")));
    // Waits until the user service has changed over from Bob to Ada; the session taken for the
    // work below has to be hers.
    ASSERT_TRUE(test::processEventsUntil([&] { return services().users().currentUid() == uid; }));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    server.setFallbackReply(FakeReply::json(500, QJsonObject{}));
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());

    drive(model.setupChatRoom(false));
    EXPECT_EQ(model.chatRoomService(), nullptr) << "the stranger's room is not the recording's";
    drive(model.storeTranscriptionMessage(QStringLiteral("Anna: the budget is cut.")));

    ASSERT_NE(model.chatRoomService(), nullptr);
    const QString own = model.chatRoomService()->chatId();
    EXPECT_NE(own, foreign.id);
    // Just the transcript: the service fails, so the run adds no other message.
    EXPECT_EQ(documents(StorePaths::messages(uid, own)).size(), 1u);
    EXPECT_TRUE(documents(StorePaths::messages(uid, foreign.id)).empty());
    services().auth().signOut();
    // Bob's copies are looked at with Bob signed in, which completes the check: neither Ada's nor
    // Bob's copy of his room holds the transcript.
    test::runTask(services().auth().signIn(QStringLiteral("Bob@example.org"), QStringLiteral("secret1")));
    EXPECT_TRUE(documents(StorePaths::messages(other, foreign.id)).empty()) << "the stranger got nothing";
}

// The recording window is open on a recording without a room when the
// recording is filed under a group, which makes its room: the window's
// transcript goes into that room, never into a second one.
TEST_F(RecordingWorkTest, ARecordingFiledWhileItsWindowIsOpenKeepsOneRoom)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    server.setFallbackReply(FakeReply::json(500, QJsonObject{}));
    const struct
    {
        const char *name;
        // Decides how the two tasks meet: if true, filing ends before the transcript is stored; if
        // false, it is still open when storing starts and both may try to make the room.
        bool filedFirst;
    } cases[] = {{"filed-before-transcribing", true}, {"filed-while-the-transcript-is-stored", false}};
    for (const auto &c : cases) {
        Recording recording = localRecording();
        recording.id = QString::fromLatin1(c.name);
        RecordingWork model(RecordingSource::local(recording), services().workflowServices(), &updates);
        model.setSession(services().sessions().session());
        // Lets the work look first and find no room. It must not rely on that answer later, since
        // the filing makes a room behind its back.
        drive(model.setupChatRoom(false));
        ASSERT_EQ(model.chatRoomService(), nullptr) << c.name;

        TaskManager &groups = *services().sessions().session()->taskManager();
        // Starts the filing without waiting for it. Waiting is what result() does further down.
        test::StartedTask<> filing(groups.assignRecording(recording, QStringLiteral("group-1"), std::nullopt));
        if (c.filedFirst)
            filing.result();
        drive(model.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
        // In the second case the filing may still be running, and the rooms must not be counted
        // before it had its chance to make one.
        filing.result();

        QStringList rooms;
        for (const store::DocumentSnapshot &room : documents(QStringLiteral("chatrooms"))) {
            // Rooms of the previous case are still in the store, so only those made for this
            // recording are counted.
            if (ChatRoom::decode(room.data()).recordingId == recording.id)
                rooms.append(room.id());
        }
        ASSERT_EQ(rooms.size(), 1) << c.name;
        ASSERT_NE(model.chatRoomService(), nullptr) << c.name;
        // It is not enough that there is one room: the open work must be bound to it, and the
        // message counted below must be there.
        EXPECT_EQ(model.chatRoomService()->chatId(), rooms.front()) << c.name;
        EXPECT_EQ(documents(StorePaths::messages(uid, rooms.front())).size(), 1u) << c.name;
    }
}

// A first work leaves a room with a transcript but no summary, because the service fails; a second
// one opens that room while the service answers. Opening must bring the summary and the title, and
// read the transcript back from the room.
TEST_F(RecordingWorkTest, ARoomWithoutSummaryIsSummarisedFromItsTranscriptWithinThreeAttempts)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    RecordingWork writer(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    writer.setSession(services().sessions().session());
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    server.setFallbackReply(FakeReply::json(500, QJsonObject{}));
    drive(writer.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
    const QString chatId = writer.chatRoomService()->chatId();
    // The failed attempts of the first work are counted here and subtracted below, so their number
    // does not matter.
    const int requestsBefore = server.requestCount();

    // Stands for the recording as it is listed once it has a room. It brings only ids and a file
    // name, so the transcript and the summary have to come from the store.
    RemoteRecording remote;
    remote.id = QStringLiteral("rec-1");
    remote.chatId = chatId;
    remote.fileName = QStringLiteral("rec-1.m4a");
    // Only a spare: the two queued replies are used first, and a request beyond them would be
    // answered but would show in the count.
    server.setFallbackReply(chatStream(QStringLiteral("Shipping on Monday.")));
    // A title that fails is asked again; this one comes.
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    RecordingWork model(RecordingSource::remote(remote), services().workflowServices(), &updates);
    model.setSession(services().sessions().session());
    drive(model.setupChatRoom(false));

    EXPECT_EQ(server.requestCount() - requestsBefore, 2); // the summary and its title
    EXPECT_EQ(model.summary(), QStringLiteral("Shipping on Monday."));
    EXPECT_EQ(model.hasTranscription(), true);
    // The text was never given to this work. It was read from the message the first one stored.
    EXPECT_EQ(model.transcriptionText(), QStringLiteral("Anna: we ship on Monday."));
}

// The app stopped after the transcript was stored: opening the recording
// again makes the summary, title and action items the run never made, and
// once they are there, opening it asks for nothing more.
TEST_F(RecordingWorkTest, ATranscriptCutShortGetsItsSummaryAndActionItemsWhenOpenedAgain)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    RecordingWork crashed(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
    crashed.setSession(services().sessions().session());
    // Stores the message and stops there, which leaves the same state as an app that ended before
    // the follow-up; no request is made.
    drive(crashed.storeTranscript(QStringLiteral("Anna: we ship on Monday.")));
    const QString chatId = crashed.chatRoomService()->chatId();
    ASSERT_EQ(server.requestCount(), 0);

    RemoteRecording remote;
    remote.id = QStringLiteral("rec-1");
    remote.chatId = chatId;
    remote.fileName = QStringLiteral("rec-1.m4a");
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    // Automatic action items were not switched off in this test, so a third reply is needed after
    // summary and title.
    server.enqueue(chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"},{\"text\":\"Tell QA\"}]}")));
    {
        RecordingWork reopened(RecordingSource::remote(remote), services().workflowServices(), &updates);
        reopened.setSession(services().sessions().session());
        drive(reopened.setupChatRoom(false));
        EXPECT_EQ(reopened.summary(), QStringLiteral("Shipping on Monday."));
    }
    // Summary, title and action items, one request each, all started by opening the recording.
    EXPECT_EQ(server.requestCount(), 3);
    QStringList items;
    for (const store::DocumentSnapshot &item : documents(StorePaths::actionItems(uid)))
        items.append(ActionItem::decode(item.data()).text);
    // Sorted, so that the comparison does not depend on the order in which the store returns the
    // items.
    items.sort();
    EXPECT_EQ(items, (QStringList{"Ship", "Tell QA"}));

    RecordingWork again(RecordingSource::remote(remote), services().workflowServices(), &updates);
    again.setSession(services().sessions().session());
    drive(again.setupChatRoom(false));
    // The third opening finds everything in the store. With nothing queued a needless request
    // would still raise the count.
    EXPECT_EQ(server.requestCount(), 3);
}

// The follow-up of a transcript runs once: deleting its "Action Items"
// reply, or switching automatic action items on after the transcript, makes
// no second set of items when the recording is opened again.
TEST_F(RecordingWorkTest, ATranscriptsActionItemsAreMadeOnceWhateverBecomesOfTheReply)
{
    const QString uid = signIn(QStringLiteral("Ada"));
    const struct
    {
        const char *name;
        // Says whether the follow-up of the transcript makes items at all; itemsMade is the number
        // that must still be there after the recording was opened again.
        bool itemsOnAtFirst;
        int itemsMade;
    } cases[] = {{"reply-deleted", true, 2}, {"items-switched-on-later", false, 0}};
    const QString itemsReply = QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"},{\"text\":\"Tell QA\"}]}");
    for (const auto &c : cases) {
        Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                      c.itemsOnAtFirst);
        // Clears the items of the previous case, so that the final count belongs to this case
        // alone.
        for (const store::DocumentSnapshot &item : documents(StorePaths::actionItems(uid)))
            test::runTask(store().deleteDocument(item.path().toString()));
        Recording recording = localRecording();
        recording.id = QString::fromLatin1(c.name);
        server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
        server.enqueue(titleAnswer(QStringLiteral("Monday release")));
        // Queued only when it will be asked for. Left over, it would be handed to the next request
        // that comes, whichever that is.
        if (c.itemsOnAtFirst)
            server.enqueue(chatStream(itemsReply));
        RemoteRecording remote;
        remote.id = recording.id;
        remote.fileName = recording.fileName;
        {
            RecordingWork first(RecordingSource::local(recording), services().workflowServices(), &updates);
            first.setSession(services().sessions().session());
            drive(first.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
            remote.chatId = first.chatRoomService()->chatId();
            // Removes the assistant's reply with the list while the items stay, so opening again
            // cannot use that message as its sign that the work was done. In the second case there
            // is no such reply and nothing is deleted.
            for (const store::DocumentSnapshot &copy : documents(StorePaths::messages(uid, remote.chatId))) {
                const Message message = Message::decode(copy.data());
                if (message.analysisType == AnalysisType::actionItems)
                    test::runTask(first.chatRoomService()->deleteMessage(message, uid));
            }
        }
        // On for both cases when the recording is opened again, so only the memory of the finished
        // follow-up can hold back a new extraction.
        Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                      true);
        const int requestsBefore = server.requestCount();
        // A usable list as the fallback makes a mistake visible twice: an unwanted extraction
        // would raise the request count and might save items as well.
        server.setFallbackReply(chatStream(itemsReply));

        RecordingWork reopened(RecordingSource::remote(remote), services().workflowServices(), &updates);
        reopened.setSession(services().sessions().session());
        drive(reopened.setupChatRoom(false));

        EXPECT_EQ(server.requestCount(), requestsBefore) << c.name;
        // The two items of the first case must survive without doubles, and the second case must
        // stay at 0.
        EXPECT_EQ(documents(StorePaths::actionItems(uid)).size(), size_t(c.itemsMade)) << c.name;
    }
}

// A binding runs again at each change signal, so setting a value a property already has must stay
// silent.
TEST_F(RecordingWorkTest, PropertiesSignalOnlyWhenTheirValueChanges)
{
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices());
    model.setSession(services().sessions().session());
    struct Case
    {
        const char *name;
        std::function<void()> set;
        // Held as the text that the SIGNAL macro makes, so that one table can name the signals of
        // different properties.
        const char *signal;
        int expected;
    };
    const double nan = std::nan("");
    // The rows run in this order on one work and build on its state: "same Boolean" needs the
    // initial false, and "text from none" needs the text to be unset still. NaN is not equal to
    // itself, so setting it twice counts as two changes. No text and an empty text are different
    // values, hence the one signal in the last row.
    const std::vector<Case> cases{
        {"same Boolean", [&] { model.setIsTranscribing(false); }, SIGNAL(isTranscribingChanged()), 0},
        {"new Boolean", [&] { model.setIsTranscribing(true); }, SIGNAL(isTranscribingChanged()), 1},
        {"same text", [&] { model.setCurrentText(QString()); }, SIGNAL(currentTextChanged()), 0},
        {"same progress", [&] { model.setTranscriptionProgress(0); }, SIGNAL(transcriptionProgressChanged()), 0},
        {"NaN progress twice",
         [&] {
             model.setTranscriptionProgress(nan);
             model.setTranscriptionProgress(nan);
         },
         SIGNAL(transcriptionProgressChanged()), 2},
        {"same recording", [&] { model.setRecording(localRecording()); }, SIGNAL(recordingChanged()), 0},
        {"same none text", [&] { model.setTranscriptionText(std::nullopt); }, SIGNAL(transcriptionTextChanged()), 0},
        {"text from none", [&] { model.setTranscriptionText(QString()); }, SIGNAL(transcriptionTextChanged()), 1},
    };
    for (const Case &c : cases) {
        QSignalSpy spy(&model, c.signal);
        c.set();
        EXPECT_EQ(spy.count(), c.expected) << c.name;
    }
}

// A transcription under way still needs its audio address and its progress. The request to release
// is ignored then and not remembered, so it has to be made again afterwards.
TEST_F(RecordingWorkTest, ReleasingMemoryWaitsForARunningTranscription)
{
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices());
    model.setSession(services().sessions().session());
    model.setAudioURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.m4a")));
    model.setTranscriptionProgress(0.5);
    // This flag alone marks the transcription as running here; isTranscribing is not set.
    model.setIsProcessingChunks(true);
    model.releaseMemory();
    EXPECT_FALSE(model.audioURL().isEmpty());
    model.setIsProcessingChunks(false);
    model.releaseMemory();
    EXPECT_TRUE(model.audioURL().isEmpty());
    // The progress of 0.5 goes back to the start together with the address.
    EXPECT_EQ(model.transcriptionProgress(), 0);
}

// Neither work is given an audio address, so resampling has nothing to open, whether the recording
// is local or remote.
TEST_F(RecordingWorkTest, ResamplingWithoutAFileFailsAndShowsIt)
{
    RemoteRecording remote;
    remote.id = QStringLiteral("rec-1");
    remote.chatId = QStringLiteral("c1");
    for (const RecordingSource &source : {RecordingSource::local(localRecording()), RecordingSource::remote(remote)}) {
        RecordingWork model(source, services().workflowServices(), &updates);
        model.setSession(services().sessions().session());
        QSignalSpy resampling(&model, &RecordingWork::isResamplingChanged);
        const AppError error = failureOf(model.resampleAudio());
        EXPECT_EQ(error.domain(), QString::fromLatin1(ResamplingError::domain));
        EXPECT_EQ(error.code(), ResamplingError::failedToCreateAssetCode);
        // The error comes before the resampling state is entered, so a window sees no flicker of
        // "busy".
        EXPECT_EQ(resampling.count(), 0);
        // The same text goes to the caller as the task's error and to the window through the
        // property.
        EXPECT_EQ(model.resamplingError(), error.description());
    }
}

// Uses a real file, ffmpeg and the real RecordingManager, because the point is what becomes of the
// file on disk: it is replaced under its own name, listed with its new size, and no temporary copy
// stays behind.
TEST_F(RecordingWorkTest, ResamplingPutsTheSmallerCopyInPlaceOfTheFileAndReturnsToIdle)
{
    RecordingManager &recordings = services().recordings();
    recordings.createRecordingsDirectory();
    const QString path = recordings.recordingsFolder() + QStringLiteral("/rec-1.m4a");
    const QString tone = dataFolder() + QStringLiteral("/tone.wav");
    // One second of sound at 44100 Hz gives the resampling something to make smaller, with a
    // duration that is easy to check afterwards.
    test::writeSineWav(tone, 44100, 2, 1.0);
    ASSERT_TRUE(test::convertWithFfmpeg(tone, path));
    const qint64 sizeBefore = QFileInfo(path).size();
    // The file was written without the manager's knowledge. The refresh makes it list the file,
    // and that entry is the recording the work is made from.
    test::runTask(recordings.refreshRecordings(false, true));
    ASSERT_EQ(recordings.recordings().size(), 1);
    const Recording listed = recordings.recordings().first();
    ASSERT_EQ(listed.fileName, QStringLiteral("rec-1.m4a"));

    // The manager itself receives the updates here, since the recorder used by the other tests
    // would not replace the file.
    RecordingWork model(RecordingSource::local(listed), services().workflowServices(), &recordings);
    model.setSession(services().sessions().session());
    const QUrl audio = QUrl::fromLocalFile(path);
    model.setAudioURL(audio);
    // Both spies come after the address was set, so they count only what resampling causes.
    QSignalSpy resampling(&model, &RecordingWork::isResamplingChanged);
    QSignalSpy audioChanges(&model, &RecordingWork::audioURLChanged);

    drive(model.resampleAudio());

    const test::ProbedAudio probed = test::probeAudio(path);
    EXPECT_EQ(probed.codec, QStringLiteral("aac"));
    EXPECT_EQ(probed.sampleRate, int(RecordingWork::resamplingRate)) << "the file itself is the copy";
    EXPECT_NEAR(probed.duration, 1.0, 0.1);
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    // One signal when resampling starts and one when it ends.
    ASSERT_EQ(resampling.count(), 2);
    EXPECT_FALSE(model.isResampling()) << "back to idle";
    EXPECT_TRUE(model.resamplingError().isEmpty());
    EXPECT_EQ(model.audioURL(), audio) << "the player keeps its address: the file was replaced where it was";
    EXPECT_EQ(audioChanges.count(), 0);
    EXPECT_EQ(QDir(documentsFolder()).entryList({QStringLiteral("resampled_*")}, QDir::Files), QStringList())
        << "no copy is left beside the documents";
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(recordings.recordingsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"rec-1.m4a"}));
    ASSERT_EQ(recordings.recordings().size(), 1);
    // The entry must have been updated by the replacement itself, as the test does not refresh the
    // list again.
    EXPECT_EQ(recordings.recordings().first().fileSize, QFileInfo(path).size()) << "the store lists the new file";
    EXPECT_NEAR(recordings.recordings().first().duration, 1.0, 0.1);
}

// Builds a small QML object with a binding for each property RecordingWork declares, so a new
// property is covered without any change here.
TEST_F(RecordingWorkTest, QmlBindsToEveryProperty)
{
    RecordingWork model(RecordingSource::local(localRecording()), services().workflowServices());
    model.setSession(services().sessions().session());
    QQmlEngine engine;
    QStringList warnings;
    // A broken binding does not stop the object from being created; the engine only warns. The
    // warnings are gathered and must be none at the end.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings.append(error.toString());
    });
    QString bindings;
    const QMetaObject &meta = RecordingWork::staticMetaObject;
    // Starts at propertyOffset() to leave out what is inherited, such as QObject's objectName.
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        const QString name = QString::fromLatin1(meta.property(index).name());
        // Without a notify signal a binding would show the first value and never follow a change.
        EXPECT_TRUE(meta.property(index).hasNotifySignal()) << name.toStdString();
        // For "title" this adds the line "property var b_title: model.title". The prefix keeps the
        // names apart from "model" and from what QtObject already has.
        bindings += QStringLiteral("    property var b_%1: model.%1\n").arg(name);
    }
    QQmlComponent component(&engine);
    component.setData(("import QtQml\nQtObject {\n    required property var model\n" + bindings + "}\n").toUtf8(),
                      QUrl(QStringLiteral("qrc:/RecordingDetailBindings.qml")));
    // The model is a required property, so it has to be handed over at creation; setting it
    // afterwards would be too late.
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("b_title").toString(), QStringLiteral("rec-1.m4a"));
    // Before the work has looked for a room the answer is unset, and QML must see null and not
    // false.
    EXPECT_TRUE(object->property("b_hasTranscription").isNull());
    model.setCurrentText(QStringLiteral("live"));
    // Shows that the binding is alive and did not merely read the value once at creation.
    EXPECT_EQ(object->property("b_currentText").toString(), QStringLiteral("live"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// The store lets only the user who asked write the assistant's answer into
// the room: every copy names that user, so a participant who joined later
// gets answers stored for everyone, just like the room's creator.
// ann's summary failed (no key, say) and her room has no title: bob, who
// takes part, summarises and titles it the first time he opens it, and the
// room keeps them; opening it again asks the AI service nothing more.
TEST_F(RecordingWorkTest, AParticipantOpeningAnUnsummarisedRecordingAsksForItsSummaryOnce)
{
    // Bob needs an account before Ann can add him, and he is signed out so that the room is made
    // by Ann.
    const QString bob = signIn(QStringLiteral("Bob"));
    services().auth().signOut();
    const QString ann = signIn(QStringLiteral("Ann"));
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingWork::autoGenerateActionItemsKey),
                                                  false);
    server.setFallbackReply(FakeReply::json(500, QJsonObject{}));
    QString chatId;
    {
        RecordingWork owners(RecordingSource::local(localRecording()), services().workflowServices(), &updates);
        owners.setSession(services().sessions().session());
        drive(owners.storeTranscriptionMessage(QStringLiteral("Anna: we ship on Monday.")));
        chatId = owners.chatRoomService()->chatId();
        // Contacts first, then participants: the access rules let only a contact be added.
        test::listAsContact(store(), ann, bob);
        drive(owners.chatRoomService()->addParticipants({bob}));
    }
    services().auth().signOut();
    test::runTask(services().auth().signIn(QStringLiteral("Bob@example.org"), QStringLiteral("secret1")));

    // Recognises a summary request by a phrase of its prompt, since title requests go to the same
    // server. The server keeps all requests of the test, so the counts are compared as
    // differences.
    const auto summaryRequests = [&] {
        int count = 0;
        for (const test::RecordedRequest &request : server.requests())
            count += request.body.contains("very brief summary") ? 1 : 0;
        return count;
    };
    const int before = summaryRequests();
    const int requestsBefore = server.requestCount();
    // Enough for one summary and one title. The fallback is still the 500 from above, so a further
    // request would fail as well as be counted.
    server.enqueue(chatStream(QStringLiteral("Shipping on Monday.")));
    server.enqueue(titleAnswer(QStringLiteral("Monday release")));
    RemoteRecording remote;
    remote.id = QStringLiteral("rec-1");
    remote.chatId = chatId;
    remote.fileName = QStringLiteral("rec-1.m4a");
    // Each round is a fresh work, as when a window is opened anew. The first asks the service; the
    // other two must find the summary in the room.
    for (int opening = 0; opening < 3; ++opening) {
        RecordingWork window(RecordingSource::remote(remote), services().workflowServices(), &updates);
        window.setSession(services().sessions().session());
        drive(window.setupChatRoom(false));
        EXPECT_EQ(window.summary(), QStringLiteral("Shipping on Monday.")) << "opening " << opening;
    }
    EXPECT_EQ(summaryRequests() - before, 1);
    EXPECT_EQ(server.requestCount() - requestsBefore, 2); // the summary and its title
    // Read from the store and not from a work: Bob's run has to have written to the room that Ann
    // made.
    const ChatRoom room = ChatRoom::decode(test::runTask(store().getDocument(StorePaths::chatRoom(chatId))).data());
    EXPECT_EQ(room.summary, QStringLiteral("Shipping on Monday."));
    EXPECT_EQ(room.chatTitle, QStringLiteral("Monday release"));
}

// Uses AIMessageService directly, without a RecordingWork. Bob joins after the room was made, asks
// a question, and both he and Ann must get a copy of the answer.
TEST_F(RecordingWorkTest, AParticipantWhoJoinedLaterGetsTheAnswerStoredForEveryone)
{
    const QString bob = signIn(QStringLiteral("Bob"));
    services().auth().signOut();
    const QString ann = signIn(QStringLiteral("Ann"));
    ChatRoom room;
    room.id = QStringLiteral("c1");
    // Bob is left out at first, so that he is a participant who joined later and not one of the
    // first.
    room.participantIds = {ann, ai()};
    test::runTask(store().setDocument(StorePaths::chatRoom(room.id), room.encode()));
    test::listAsContact(store(), ann, bob);
    // The union adds Bob to the stored list without writing the list anew; the empty map in
    // between means that no other field is set.
    test::runTask(store().updateDocument(
        StorePaths::chatRoom(room.id), {},
        {store::FieldTransform::arrayUnion(QStringLiteral("participantIds"), store::Array{store::Value(bob)})}));
    services().auth().signOut();
    test::runTask(services().auth().signIn(QStringLiteral("Bob@example.org"), QStringLiteral("secret1")));

    AIMessageService service(services().modelPreferences(), services().store(), room.id, settings);
    int stored = 0;
    QObject::connect(&service, &AIMessageService::storingFinished, [&] { ++stored; });
    server.enqueue(chatStream(QStringLiteral("Ship on Monday.")));
    test::runTask(service.sendMessage(QStringLiteral("When?"), QString(), QString(), QStringLiteral("gpt-6-luna"), {},
                                      AnalysisType::defaultType));
    // What is checked below are the stored copies, so the test waits for the signal that storing
    // has finished and does not rely on sendMessage() having ended.
    ASSERT_TRUE(test::processEventsUntil([&] { return stored == 1; }));
    const std::vector<store::DocumentSnapshot> bobs = documents(StorePaths::messages(bob, room.id));
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_EQ(Message::decode(bobs.front().data()).messageText, QStringLiteral("Ship on Monday."));
    // Read from the raw document: the copy must name Bob as the one who asked, which is what the
    // store's rules go by.
    EXPECT_EQ(bobs.front().data().at(QString::fromLatin1(Message::requesterKey)).toString(), bob);
    services().auth().signOut();
    test::runTask(services().auth().signIn(QStringLiteral("Ann@example.org"), QStringLiteral("secret1")));
    // Ann did not ask and was not signed in when the answer came, yet her copy must be there.
    EXPECT_EQ(documents(StorePaths::messages(ann, room.id)).size(), 1u);
}

} // namespace
} // namespace quorvel
