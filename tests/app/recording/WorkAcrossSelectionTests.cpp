// A recording's work goes on when the library shows another recording: a
// reply streaming meanwhile is stored whole, an analysis window left open
// still answers, and coming back shows the same work.

#include "app/shell/AppServices.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderTest.h"
#include "support/WithServices.h"

#include "app/askai/AnalysisWindowModel.h"
#include "app/askai/AnalysisWindows.h"
#include "app/askai/AskAITabModel.h"
#include "app/recording/RecordingDetailBox.h"
#include "app/settings/ModelSettingsModel.h"
#include "app/shell/QmlTypes.h"
#include "models/ChatRoom.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/store/DocumentStore.h"
#include "services/AuthService.h"
#include "services/StoreAccessRules.h"
#include "support/AudioFixtures.h"
#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quorvel {
namespace {

using test::FakeReply;

// Each test starts with a signed-up account, two recordings named alpha and beta, a stored chat
// room for alpha only, and a box that shows alpha with that room loaded. Tests may therefore use
// box->work() and its chat room service without checking them first.
class WorkAcrossSelectionTest : public test::WithServices<AppServices, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(services().store());
        ASSERT_TRUE(signUpAda());
        uid = services().sessions().session()->uid();
        for (const char *id : {"alpha", "beta"}) {
            // The files go straight into the recordings folder, WAV data under an .m4a name, and
            // the refresh below brings them into the list. Without it the box would be given an id
            // the list does not know yet.
            test::writeSineWav(services().recordings().recordingsFolder() + QStringLiteral("/%1.m4a").arg(id), 8000, 1,
                               1.0);
        }
        test::runTask(services().recordings().refreshRecordings(false, true));
        // The room is stored before the box appears, so that opening alpha can find it. Its id is
        // kept because storedTexts() reads the messages under it.
        chatId = addRoom(QStringLiteral("alpha"));
        box = std::make_unique<RecordingDetailBox>();
        box->setServices(&services());
        box->setManager(&services().recordings());
        box->setSession(services().sessions().session());
        box->setSourceId(QStringLiteral("alpha"));
        box->appear();
        // The work, its chat room service and the loaded room are tested in that order, since any
        // of them may still be null while the box is loading.
        ASSERT_TRUE(settleUntil([&] {
            return box->work() && box->work()->chatRoomService() && box->work()->chatRoomService()->chatRoom();
        }));
    }

    // The box is gone: the waits its work began on the clock end, and the
    // coroutines waiting with them.
    void TearDown() override
    {
        box.reset();
        test::letWaitsEnd(clock());
        WithServices::TearDown();
    }

    QString addRoom(const QString &recordingId)
    {
        ChatRoom room;
        room.id = QStringLiteral("room-") + recordingId;
        room.type = ChatType::transcription;
        room.createdAt = store::Timestamp::deviceNow();
        room.lastActivity = room.createdAt;
        room.participantIds = {uid, User::aiAssistant().uid.value()};
        room.recordingId = recordingId;
        room.fileName = recordingId + QStringLiteral(".m4a");
        room.summary = QStringLiteral("Shipping on Monday.");
        // Summarised and titled: opening it asks for neither.
        room.chatTitle = QStringLiteral("Monday release");
        test::runTask(services().store().setDocument(StorePaths::chatRoom(room.id), room.encode()));
        return room.id;
    }

    // The texts of the user's message copies in the room, as stored.
    QStringList storedTexts()
    {
        // Reads the store and not the chat service's list in memory, so a text found here has
        // really been written.
        QStringList texts;
        const store::QuerySnapshot snapshot =
            test::runTask(services().store().getDocuments(store::Query(StorePaths::messages(uid, chatId))));
        for (const store::DocumentSnapshot &document : snapshot.documents())
            texts.append(Message::decode(document.data()).messageText);
        return texts;
    }

    // Shows `id`, as a click on its row does, and lets the previous item's
    // window state go.
    void select(const char *id)
    {
        box->setSourceId(QString::fromLatin1(id));
        // Objects given to deleteLater() normally go when control returns to the event loop.
        // Sending the DeferredDelete events here destroys them at once, so a test can look at the
        // registry right after select().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    RecordingWorkRegistry &registry() { return services().workflows().registry(); }

    QString uid;
    QString chatId;
    std::unique_ptr<RecordingDetailBox> box;
};

TEST_F(WorkAcrossSelectionTest, AnAskAIReplyStreamingWhileAnotherRecordingIsShownIsStoredWhole)
{
    // Kept to compare identities later: the registry and the box must give back this very object,
    // not a new one for the same recording.
    RecordingWork *alpha = box->work();
    AskAITabModel tab;
    tab.setViewModel(alpha);
    tab.setTranscript(QStringLiteral("Anna: we ship on Monday."));
    // The stream stops after "We ship " until the test releases "rest". The selection can thus
    // change while the reply is half done, without depending on timing.
    server.enqueue(FakeReply::stream()
                       .sendEvent(test::chatDelta(QStringLiteral("We ship ")))
                       .waitFor(QStringLiteral("rest"))
                       .sendEvent(test::chatDelta(QStringLiteral("on Monday.")))
                       .sendEvent("[DONE]"));
    tab.setQuestion(QStringLiteral("When do we ship?"));
    tab.sendQuestion();
    ASSERT_TRUE(settleUntil([&] { return tab.messages()->isStreaming() && tab.messages()->rowCount() == 1; }));

    select("beta");
    // The tab moves on with the box, so after this alpha is shown nowhere and only its unfinished
    // reply is left to keep it.
    tab.setViewModel(box->work());
    EXPECT_EQ(registry().find(QStringLiteral("alpha")), alpha) << "the asking recording's work runs on";
    select("alpha");
    EXPECT_EQ(box->work(), alpha) << "coming back shows the same work";
    EXPECT_TRUE(alpha->loading());
    // Leaves alpha once more, so that the second half of the reply arrives while beta is shown.
    select("beta");
    server.release(QStringLiteral("rest"));
    ASSERT_TRUE(settleUntil([&] { return storedTexts().contains(QStringLiteral("We ship on Monday.")); }));
    // The whole list is compared: the reply is stored once, in one piece, and neither the half
    // text nor the question is stored as a message beside it.
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("We ship on Monday.")});
    EXPECT_TRUE(settleUntil([&] { return registry().find(QStringLiteral("alpha")) == nullptr; }))
        << "idle work is let go once no window shows it";
}

TEST_F(WorkAcrossSelectionTest, AnAnalysisWindowLeftOpenAnswersAFollowUpAfterTheSelectionChanged)
{
    server.enqueue(test::chatStream(QStringLiteral("The summary.")));
    auto analysing = box->work()->generateAnalysis(AnalysisType::executiveSummary, QStringLiteral("Anna: Monday."), {});
    test::StartedTask<std::optional<QString>> analysis = start(std::move(analysing));
    // Waits for the message in the service's list as well as for the end of the task, because the
    // next line takes the first message and would fail on an empty list.
    ASSERT_TRUE(
        settleUntil([&] { return analysis.isFinished() && box->work()->chatRoomService()->messages().size() == 1; }));
    const QString summaryId = box->work()->chatRoomService()->messages().first().id;

    registerQmlTypes();
    QQmlEngine engine;
    AppServices::attach(engine, services());
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The window has to open while the box still shows alpha, since it is given the box's current
    // work. From here on it holds that work on its own, which select("beta") then puts to the
    // test.
    QQuickWindow *window = services().analysisWindows().open(engine, *box->work(), summaryId, {});
    ASSERT_TRUE(window);
    // value() gives null when the property is missing or has another type, which the next check
    // catches before the model is used.
    auto *windowModel = window->property("model").value<AnalysisWindowModel *>();
    ASSERT_TRUE(windowModel);

    select("beta");
    server.enqueue(test::chatStream(QStringLiteral("Because of QA.")));
    windowModel->setFollowUp(QStringLiteral("Why Monday?"));
    windowModel->sendFollowUp();
    ASSERT_TRUE(settleUntil([&] { return storedTexts().contains(QStringLiteral("Because of QA.")); }));
    // The follow-up's answer goes to the store as a message of its own, while the window stays
    // with the one message it was opened for.
    EXPECT_EQ(windowModel->message()->rowCount(), 1) << "the window still shows its message";
    EXPECT_FALSE(windowModel->busy());

    window->close();
    // The condition is never true, so this simply runs the event loop up to its limit and lets the
    // closing take effect. The deferred deletions are then sent explicitly, before the registry is
    // asked.
    test::processEventsUntil([] { return false; }, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry().find(QStringLiteral("alpha")), nullptr) << "closed, the window lets its work go";
}

// Keys and addresses entered in Settings > Models reach a recording that is
// already open, without opening it again.
TEST_F(WorkAcrossSelectionTest, AnAddressEnteredInTheSettingsReachesTheOpenRecordingAtOnce)
{
    const QString configFile = ProviderSettings::defaultConfigFilePath();
    // The fake server's address is read back from the file written in SetUp(), because the file is
    // removed below and the address is entered again through the settings.
    const QString address =
        OwnerOnlyIniFile(configFile).read().value(QStringLiteral("openai")).value(QStringLiteral("url"));
    ASSERT_FALSE(address.isEmpty());
    // Opened while no service was set up.
    ASSERT_TRUE(QFile::remove(configFile));
    select("beta");
    RecordingWork *beta = box->work();

    test::FakeProviderSettings::writeConfigFile(server);
    ModelSettingsModel settings;
    settings.setAppServices(&services());
    // setServiceUrl() takes the provider's position in the list. Looking it up keeps the test
    // right when the order of allProviders changes.
    const int openAI =
        int(std::find(allProviders.begin(), allProviders.end(), ProviderId::OpenAI) - allProviders.begin());
    settings.setServiceUrl(openAI, address);

    server.enqueue(test::chatStream(QStringLiteral("On Monday.")));
    // An empty result means the question was answered; otherwise it holds the error text. The
    // message below is evaluated only when the check fails, so the empty optional is not
    // dereferenced.
    const std::optional<QString> failure =
        test::runTask(beta->askQuestion(QStringLiteral("When?"), QStringLiteral("Anna: Monday."), {}));
    EXPECT_FALSE(failure) << failure->toStdString();
    // The one request came from the work opened before the address was entered; it was not opened
    // again in between.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
} // namespace quorvel
