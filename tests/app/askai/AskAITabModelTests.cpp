// The Ask AI tab, the Tasks tab and the analysis windows over a real
// recording view model: a signed-in user, a chat room in a temporary store
// and the fake provider server.

#include "app/shell/AppServices.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderTest.h"
#include "support/WithServices.h"

#include "ai/ModelPreferenceManager.h"
#include "app/askai/AnalysisWindowModel.h"
#include "app/askai/AnalysisWindows.h"
#include "app/askai/AskAITabModel.h"
#include "app/recording/RecordingTasksTabModel.h"
#include "app/shell/QmlTypes.h"
#include "app/shell/ViewWindow.h"
#include "workflows/RecordingWork.h"

#include "models/ActionItem.h"
#include "models/ChatRoom.h"
#include "models/NotificationNames.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/NotificationCenter.h"
#include "services/ActionItemService.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionPhotos.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace quorvel {
namespace {

using test::FakeReply;

// Whether any string in the JSON equals `text`.
bool holdsString(const QJsonValue &value, const QString &text)
{
    // The whole string has to match, not a part of it, so a prompt with anything added or missing
    // is not found.
    if (value.isString())
        return value.toString() == text;
    if (value.isArray()) {
        // Goes down into arrays and objects to any depth. For objects the loop visits the values,
        // so a key that equals the text does not count.
        for (const QJsonValue &element : value.toArray()) {
            if (holdsString(element, text))
                return true;
        }
    }
    if (value.isObject()) {
        for (const QJsonValue &element : value.toObject()) {
            if (holdsString(element, text))
                return true;
        }
    }
    return false;
}

// Lets a test look for a prompt without knowing where in the request's JSON the provider's format
// puts it. A body that is not a JSON object gives an empty object and so false.
bool requestHolds(const test::RecordedRequest &request, const QString &text)
{
    return holdsString(QJsonDocument::fromJson(request.body).object(), text);
}

// Sets up a tab bound to a recording and its chat room, with model requests going to a server
// inside the test. A test usually queues a reply, asks something and waits for rows, because
// replies reach the tab through the store and the event loop.
class AskAITest : public test::WithServices<AppServices, test::FakeProviderTest>
{
protected:
    static constexpr auto transcript = "Anna: we ship on Monday.";

    void SetUp() override
    {
        WithServices::SetUp();
        // Points the providers at the fake server. Called without a list of providers it sets up
        // Groq as well, which several tests below take away again.
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(services().store());
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
        // The account's uid shows up after further events, and the chat room below needs it as a
        // participant.
        ASSERT_TRUE(test::processEventsUntil([this] { return services().users().currentUid().has_value(); }));
        uid = *services().users().currentUid();
        ChatRoom room;
        room.id = QStringLiteral("c1");
        room.participantIds = {uid, User::aiAssistant().uid.value()};
        room.recordingId = QStringLiteral("rec-1");
        room.summary = QStringLiteral("Shipping on Monday.");
        // Summarised and titled: binding asks for neither.
        room.chatTitle = QStringLiteral("Monday release");
        // Written straight to the store, so that bindChatRoom finds a finished room to read.
        test::runTask(services().store().setDocument(StorePaths::chatRoom(room.id), room.encode()));

        Recording recording;
        recording.id = QStringLiteral("rec-1");
        recording.fileName = QStringLiteral("rec-1.m4a");
        recording.createdAt = QDateTime(QDate(2026, 1, 15), QTime(9, 0), QTimeZone::utc());
        viewModel = std::make_unique<RecordingWork>(RecordingSource::local(recording), services().workflowServices());
        viewModel->setSession(services().sessions().session());
        viewModel->setPersistsChatIdLocally(false);
        // Binding is a task that needs events to go on, so it is driven to its end before the tab
        // is attached.
        drive(viewModel->bindChatRoom(room.id));
        tab = std::make_unique<AskAITabModel>();
        tab->setViewModel(viewModel.get());
        tab->setTranscript(QString::fromLatin1(transcript));
    }

    void TearDown() override
    {
        // From the outside in: the tab points to the view model, and the view model uses the
        // services that the base class takes down last.
        tab.reset();
        viewModel.reset();
        WithServices::TearDown();
    }

    template<typename T>
    void drive(QCoro::Task<T> task)
    {
        // Starts the task without blocking and runs events until it reports that it is done. The
        // result is not passed on, so this suits tasks that are run for their effect.
        test::StartedTask<T> started = start(std::move(task));
        settleUntil([&] { return started.isFinished(); });
    }

    ChatMessageListModel &rows() { return *tab->messages(); }
    // Reads a row's data through a model index, as the QML list does.
    QVariant role(int row, ChatMessageListModel::Role role) { return rows().data(rows().index(row), role); }

    QString uid;
    // Declared before the tab that holds a plain pointer to it, so it is also destroyed after it.
    std::unique_ptr<RecordingWork> viewModel;
    std::unique_ptr<AskAITabModel> tab;
};

TEST_F(AskAITest, AQuestionGoesOutWithItsContextAndItsReplyStreamsIntoARow)
{
    tab->setContextText(QStringLiteral("Dates matter."));
    // The spaces and the line break are there to be trimmed: the prompt expected below contains
    // the bare question.
    tab->setQuestion(QStringLiteral("  When do we ship?\n"));
    // The stream stops at "rest" until the test releases it, so the half-finished reply can be
    // looked at without a race.
    server.enqueue(FakeReply::stream()
                       .sendEvent(test::chatDelta(QStringLiteral("On ")))
                       .waitFor(QStringLiteral("rest"))
                       .sendEvent(test::chatDelta(QStringLiteral("Monday.")))
                       .sendEvent("[DONE]"));
    tab->sendQuestion();
    // The field is cleared and the tab is busy as soon as the call returns, before the server has
    // seen anything.
    EXPECT_TRUE(tab->question().isEmpty());
    EXPECT_TRUE(tab->busy());
    ASSERT_TRUE(server.waitForRequests(1));
    // The context is joined to the transcript after a blank line and a heading, and the two
    // together take the transcript's place in the prompt.
    EXPECT_TRUE(requestHolds(server.requests().first(),
                             AIMessageService::prompt(QStringLiteral("Anna: we ship on Monday.\n\nAdditional context "
                                                                     "from the user:\nDates matter."),
                                                      QString(), QStringLiteral("When do we ship?"))));
    // The first piece alone makes a row, marked as streaming and holding "On " with its trailing
    // space. The next piece is then added to that same row, hence still one row at the end.
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 1; }));
    EXPECT_TRUE(role(0, ChatMessageListModel::IsStreamingRole).toBool());
    EXPECT_EQ(role(0, ChatMessageListModel::TextRole).toString(), QStringLiteral("On "));

    server.release(QStringLiteral("rest"));
    // The end of the request and the end of the streaming row are two events, so both are awaited
    // before the final text is read.
    ASSERT_TRUE(settleUntil([&] { return !tab->busy() && !rows().isStreaming(); }));
    ASSERT_EQ(rows().rowCount(), 1);
    EXPECT_EQ(role(0, ChatMessageListModel::TextRole).toString(), QStringLiteral("On Monday."));
    EXPECT_EQ(role(0, ChatMessageListModel::AnalysisTypeRole).toString(), QStringLiteral("Default"));
    EXPECT_TRUE(role(0, ChatMessageListModel::CanEditRole).toBool());
    // Unlike the question, the context stays in its field and applies to the next question too.
    EXPECT_EQ(tab->contextText(), QStringLiteral("Dates matter."));
}

TEST_F(AskAITest, AFailedQuestionComesBackWithTheReasonAndNoServiceTextInTheChat)
{
    // The body carries a marker word that must appear neither in the tab's error nor in the chat.
    server.setFallbackReply(FakeReply::body(500, "PRIVATE upstream detail"));
    tab->setQuestion(QStringLiteral("When do we ship?"));
    tab->sendQuestion();
    ASSERT_TRUE(settleUntil([&] { return !tab->errorText().isEmpty(); }));
    // The question was cleared on sending and is put back on failure, so the user need not type it
    // again.
    EXPECT_EQ(tab->question(), QStringLiteral("When do we ship?"));
    EXPECT_FALSE(tab->errorText().contains(QStringLiteral("PRIVATE")));
    EXPECT_FALSE(tab->busy());
    // The failure also leaves a card in the chat, and that card has to keep the service's own
    // words out as well.
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 1 && !rows().isStreaming(); }));
    EXPECT_FALSE(role(0, ChatMessageListModel::TextRole).toString().contains(QStringLiteral("PRIVATE")));
}

TEST_F(AskAITest, TheBusyFlagStaysUpWhileAnyRequestRuns)
{
    // Each reply waits for a name of its own, so the test decides which request ends first while
    // both are running.
    server.enqueue(
        FakeReply::stream().waitFor(QStringLiteral("first")).sendEvent(test::chatDelta("One")).sendEvent("[DONE]"));
    server.enqueue(
        FakeReply::stream().waitFor(QStringLiteral("second")).sendEvent(test::chatDelta("Two")).sendEvent("[DONE]"));
    tab->setQuestion(QStringLiteral("First?"));
    tab->sendQuestion();
    tab->setQuestion(QStringLiteral("Second?"));
    tab->sendQuestion();
    ASSERT_TRUE(server.waitForRequests(2));
    server.release(QStringLiteral("first"));
    // One request is over and the other still held. A flag that the first reply simply cleared
    // would be down at this point.
    ASSERT_TRUE(settleUntil([&] { return server.activeRequests() == 1; }));
    EXPECT_TRUE(tab->busy());
    server.release(QStringLiteral("second"));
    EXPECT_TRUE(settleUntil([&] { return !tab->busy(); }));
    // Both replies stored before the chat goes away.
    EXPECT_TRUE(settleUntil([&] { return rows().rowCount() == 2 && !rows().isStreaming(); }));
}

TEST_F(AskAITest, EachEditionOffersItsChipsAndTheWholeMenu)
{
    EXPECT_EQ(tab->chips().size(), 8);
    EXPECT_EQ(tab->menuEntries().size(), 36);
    // The edition is switched before a new tab is made, and the new tab shows the lecture chips.
    // The menu is the same in both editions.
    useEdition(AppInfo::Edition::Lecture);
    AskAITabModel lecture;
    EXPECT_EQ(lecture.chips().size(), 6);
    EXPECT_EQ(lecture.chips().first().toMap().value("title").toString(), QStringLiteral("Quick Summary"));
    EXPECT_EQ(lecture.menuEntries(), tab->menuEntries());
}

TEST_F(AskAITest, AtMostFourPhotosAreKeptAndTheFilesMirrorTheList)
{
    QList<QUrl> files;
    for (int index = 0; index < 6; ++index) {
        // The widths run from 40 to 45, so a photo can be recognised later by its width alone.
        QImage photo(40 + index, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString path = Environment::current().paths().dataFolder() + QStringLiteral("/pick-%1.png").arg(index);
        ASSERT_TRUE(photo.save(path));
        files.append(QUrl::fromLocalFile(path));
    }
    const QString notAnImage = Environment::current().paths().dataFolder() + QStringLiteral("/notes.txt");
    QFile text(notAnImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();

    // The text file cannot be read as an image and is skipped without taking a place, so four
    // files give three photos.
    tab->addPhotos({files[0], QUrl::fromLocalFile(notAnImage), files[1], files[2]});
    EXPECT_EQ(tab->photoCount(), 3);
    // Three photos are held and three more offered: one fits, files[3] with width 43, and the
    // other two are dropped.
    tab->addPhotos({files[3], files[4], files[5]});
    EXPECT_EQ(tab->photoCount(), 4);
    EXPECT_FALSE(tab->canAddPhotos());
    // Files are numbered from 0, so number 3 is the fourth photo. Saving happens after the call
    // returns, hence the wait.
    ASSERT_TRUE(
        settleUntil([&] { return QFile::exists(SessionPhotos::sessionPhotoPath(QStringLiteral("rec-1"), 3)); }));

    // Takes out the photo of width 41. The later ones move down a place on disk too, so files 0 to
    // 2 now hold widths 40, 42 and 43 and file 3 disappears.
    tab->removePhoto(1);
    EXPECT_TRUE(tab->canAddPhotos());
    ASSERT_TRUE(
        settleUntil([&] { return !QFile::exists(SessionPhotos::sessionPhotoPath(QStringLiteral("rec-1"), 3)); }));
    const QList<QImage> saved = services().recordings().loadSessionPhotos(QStringLiteral("rec-1"));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].width(), 40);
    EXPECT_EQ(saved[1].width(), 42);
    EXPECT_EQ(saved[2].width(), 43);
}

TEST_F(AskAITest, AContextFileReplacesTheTextOnlyWhenItIsUtf8)
{
    const QString folder = Environment::current().paths().dataFolder();
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool replaces;
    } cases[] = {
        {"notes.txt", "Agenda: \xC3\xA9t\xC3\xA9 launch", true},
        {"latin1.txt", "caf\xE9", false},
    };
    for (const auto &entry : cases) {
        // Put back before each case, so that a refused file can be seen to leave the old text
        // alone.
        tab->setContextText(QStringLiteral("old context"));
        QFile file(folder + QLatin1Char('/') + QLatin1String(entry.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.bytes);
        file.close();
        EXPECT_EQ(tab->importContextFile(QUrl::fromLocalFile(file.fileName())), entry.replaces) << entry.name;
        EXPECT_EQ(tab->contextText(), entry.replaces ? QString::fromUtf8(entry.bytes) : QStringLiteral("old context"))
            << entry.name;
    }
}

TEST_F(AskAITest, AnActionItemsReplyIsAListAndItsItemsReachTheTasksTabOnce)
{
    ActionItemService items(uid, services().store());
    RecordingTasksTabModel tasks;
    tasks.setViewModel(viewModel.get());
    tasks.setService(&items);
    // Called before the analysis runs, so that the items extracted from its reply reach this tab.
    tasks.startListening();
    // The JSON arrives inside a Markdown code fence, and the items still have to be found in it.
    // The second has no assignee, which is allowed.
    server.enqueue(test::chatStream(QStringLiteral(
        "```json\n{\"actionItems\":[{\"text\":\"Ship\",\"assignee\":\"Ann\"},{\"text\":\"Tell QA\"}]}\n```")));
    tab->setQuestion(QStringLiteral("typed, not sent"));
    tab->runAnalysis(QStringLiteral("Action Items"));
    // An analysis sends its own prompt, so what the user was typing stays in the field.
    EXPECT_EQ(tab->question(), QStringLiteral("typed, not sent"));
    ASSERT_TRUE(settleUntil([&] { return tasks.items().size() == 2 && !tab->busy(); }));
    ASSERT_EQ(rows().rowCount(), 1);
    EXPECT_EQ(role(0, ChatMessageListModel::ContentKindRole).toString(), QStringLiteral("actionItems"));
    EXPECT_EQ(role(0, ChatMessageListModel::ActionItemsRole).toList().size(), 2);

    // A second run extracts only its own reply, never the first one again.
    server.enqueue(test::chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"Book the room\"}]}")));
    tasks.extract(QString::fromLatin1(transcript));
    // Two items from the first reply and one from the second make three. Extracting from the first
    // reply again would give five.
    ASSERT_TRUE(settleUntil([&] { return tasks.items().size() == 3 && !tasks.isExtracting(); }));
    EXPECT_EQ(items.actionItems().size(), 3);
    // Each item names the reply it came from.
    ASSERT_EQ(rows().rowCount(), 2);
    // The list has the newest items first, so first() comes from the second reply and last() from
    // the earlier one.
    const QString secondReply = role(1, ChatMessageListModel::MessageIdRole).toString();
    EXPECT_EQ(tasks.items().first().sourceMessageId, secondReply);
    EXPECT_NE(tasks.items().last().sourceMessageId, secondReply);

    const ActionItem first = tasks.items().last();
    tasks.toggle(first.id);
    // The tab lists open items at this point, so ticking one off takes it out of view and leaves
    // two. It turns up again under the completed filter.
    ASSERT_TRUE(settleUntil([&] { return tasks.items().size() == 2; }));
    tasks.setFilterIndex(int(allActionItemFilters().indexOf(ActionItemFilter::completed)));
    ASSERT_EQ(tasks.items().size(), 1);
    EXPECT_EQ(tasks.items().first().id, first.id);
}

// With only OpenAI set up, the default model (served by Groq) cannot
// extract action items: the Tasks tab says which service is missing and
// where to set it up, instead of "No action items", and the error card in
// the chat says the same. Once Groq is set up, the next extraction clears it.
TEST_F(AskAITest, AnExtractionWhoseServiceIsNotSetUpSaysWhyOnTheTasksTabAndItsCard)
{
    ActionItemService items(uid, services().store());
    RecordingTasksTabModel tasks;
    tasks.setViewModel(viewModel.get());
    tasks.setService(&items);
    tasks.startListening();
    test::FakeProviderSettings::writeConfigFile(server, {ProviderId::OpenAI});
    // Writing the file alone changes nothing for running services; the notification tells them
    // that the settings are different now.
    services().notifications().post(NotificationNames::providerSettingsChanged);
    QSignalSpy failureSignals(&tasks, &RecordingTasksTabModel::failureChanged);

    tasks.extract(QString::fromLatin1(transcript));
    // Waits for the error card too, since the failure text and the chat row need not arrive
    // together.
    ASSERT_TRUE(
        settleUntil([&] { return !tasks.failure().isEmpty() && !tasks.isExtracting() && rows().rowCount() == 1; }));

    const QString reason = QStringLiteral("No service is configured for Groq: this model is served by Groq, and no "
                                          "Groq key is set. Enter the address and key of Groq in Settings > Models.");
    EXPECT_EQ(tasks.failure(), reason);
    EXPECT_FALSE(failureSignals.isEmpty());
    EXPECT_TRUE(tasks.items().isEmpty());
    // The card puts the model's id before the same reason, so it stays clear which model failed
    // when the chat holds several answers.
    EXPECT_EQ(role(0, ChatMessageListModel::TextRole).toString(),
              QStringLiteral("Error (openai/gpt-oss-120b): ") + reason);
    // The missing service is noticed before anything is sent, so no request reaches the server.
    EXPECT_EQ(server.requestCount(), 0);

    // Written without a list of providers, as in SetUp, so Groq is available again for the same
    // default model.
    test::FakeProviderSettings::writeConfigFile(server);
    services().notifications().post(NotificationNames::providerSettingsChanged);
    server.enqueue(test::chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"}]}")));
    tasks.extract(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return tasks.items().size() == 1 && !tasks.isExtracting(); }));
    EXPECT_TRUE(tasks.failure().isEmpty());
}

// With only OpenAI set up, the failure of the default model (served by
// Groq) offers OpenAI's model: one click chooses it for later requests too
// and extracts with it, and the offer goes with the failure. A failure of a
// service that is set up offers no other model.
TEST_F(AskAITest, AFailureOfAServiceNotSetUpOffersAModelOfOneThatIs)
{
    ActionItemService items(uid, services().store());
    RecordingTasksTabModel tasks;
    tasks.setViewModel(viewModel.get());
    tasks.setService(&items);
    tasks.startListening();
    test::FakeProviderSettings::writeConfigFile(server, {ProviderId::OpenAI});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    EXPECT_TRUE(tasks.offeredModel().isEmpty()) << "nothing failed yet";

    tasks.extract(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return !tasks.failure().isEmpty() && !tasks.isExtracting(); }));
    // The offer names the model and its service, because the service is what makes the difference
    // here.
    EXPECT_EQ(tasks.offeredModel(), QStringLiteral("GPT 6 Luna — OpenAI"));
    EXPECT_EQ(server.requestCount(), 0);

    server.enqueue(test::chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"Ship\"}]}")));
    // One call does two things: it makes the offered model the selected one and runs the
    // extraction again with it.
    tasks.extractWithOfferedModel(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return tasks.items().size() == 1 && !tasks.isExtracting(); }));
    EXPECT_TRUE(tasks.failure().isEmpty());
    EXPECT_TRUE(tasks.offeredModel().isEmpty());
    EXPECT_EQ(services().modelPreferences().selectedModelId(), QStringLiteral("gpt-6-luna"));
    ASSERT_EQ(server.requestCount(), 1);
    // Both the path and the model name are checked: the first shows which provider was addressed,
    // the second which model was asked for.
    EXPECT_TRUE(
        server.requests().first().path.contains(test::FakeProviderSettings::segment(ProviderId::OpenAI).toLatin1()));
    EXPECT_EQ(server.requests().first().json().value(QStringLiteral("model")).toString(), QStringLiteral("gpt-6-luna"));

    // OpenAI's own failure is no reason for another service's model.
    server.enqueue(FakeReply::body(400, R"({"error":{"message":"Bad request"}})"));
    tasks.extract(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return !tasks.failure().isEmpty() && !tasks.isExtracting(); }));
    EXPECT_TRUE(tasks.offeredModel().isEmpty());
}

// The banner over the items says why the last extraction failed with the
// model chosen then: once the user chooses another model (in the tab's menu,
// by mouse or keyboard) it no longer shows, nor its offer, and a later
// extraction's own failure shows again.
TEST_F(AskAITest, AFailureOfTheModelChosenBeforeGoesFromTheTasksTabWhenAnotherIsChosen)
{
    ActionItemService items(uid, services().store());
    RecordingTasksTabModel tasks;
    tasks.setViewModel(viewModel.get());
    tasks.setService(&items);
    tasks.startListening();
    test::FakeProviderSettings::writeConfigFile(server, {ProviderId::OpenAI});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    tasks.extract(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return !tasks.failure().isEmpty() && !tasks.isExtracting(); }));
    // Created after the failure has appeared, so its signals come from choosing another model.
    QSignalSpy failureSignals(&tasks, &RecordingTasksTabModel::failureChanged);

    // Choosing a model is enough to take the failure away; no new extraction has to run first.
    services().modelPreferences().setSelectedModelId(QStringLiteral("gpt-6-luna"));
    EXPECT_TRUE(tasks.failure().isEmpty()) << "the Groq failure says nothing about OpenAI's model";
    EXPECT_TRUE(tasks.offeredModel().isEmpty());
    EXPECT_FALSE(failureSignals.isEmpty());

    // Anthropic is not set up either, yet nothing is shown until an extraction with this model has
    // actually failed.
    services().modelPreferences().setSelectedModelId(QStringLiteral("claude-haiku-5-5"));
    EXPECT_TRUE(tasks.failure().isEmpty());
    tasks.extract(QString::fromLatin1(transcript));
    ASSERT_TRUE(settleUntil([&] { return !tasks.failure().isEmpty() && !tasks.isExtracting(); }));
    EXPECT_TRUE(tasks.failure().contains(QStringLiteral("Anthropic"))) << tasks.failure().toStdString();
    // The offer depends on which services are set up and not on which one failed, so it is
    // OpenAI's model again.
    EXPECT_EQ(tasks.offeredModel(), QStringLiteral("GPT 6 Luna — OpenAI"));
    EXPECT_EQ(server.requestCount(), 0);
}

// With only OpenAI set up, a question or an analysis of the default model
// (served by Groq) fails with its card and offers OpenAI's model; asking
// again with it sends the same request there, and the offer goes.
TEST_F(AskAITest, AFailedQuestionOrAnalysisOffersAModelOfASetUpServiceAndAsksAgainWithIt)
{
    test::FakeProviderSettings::writeConfigFile(server, {ProviderId::OpenAI});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    // Both ways of asking share one path for the failure and the offer. The lambdas capture the
    // fixture, so they have to be called within this test.
    const struct
    {
        const char *what;
        std::function<void()> request;
        const char *answer;
    } cases[] = {
        {"a question",
         [&] {
             tab->setQuestion(QStringLiteral("When do we ship?"));
             tab->sendQuestion();
         },
         "On Monday."},
        {"an analysis", [&] { tab->runAnalysis(QStringLiteral("Executive Summary")); }, "The summary."},
    };
    for (const auto &c : cases) {
        // Accepting the offer in the first case selected OpenAI's model, so without this line the
        // second case would succeed at once and offer nothing.
        services().modelPreferences().setSelectedModelId(QString::fromLatin1(ModelPreferenceManager::defaultModelId));
        // Server and chat keep their contents between the cases, so later checks compare with
        // these counts. The second case starts with the rows the first one left.
        const int requestsBefore = server.requestCount();
        const int rowsBefore = rows().rowCount();
        c.request();
        ASSERT_TRUE(settleUntil([&] { return !tab->offeredModel().isEmpty() && !tab->busy(); })) << c.what;
        EXPECT_EQ(tab->offeredModel(), QStringLiteral("GPT 6 Luna — OpenAI")) << c.what;
        EXPECT_EQ(server.requestCount(), requestsBefore) << c.what;

        // Queued after the failure, which sent no request, so the reply is there for the repeated
        // one.
        server.enqueue(test::chatStream(QString::fromLatin1(c.answer)));
        // The user reads the offer before the click: the answer is dated
        // after the error card, which it follows in the chat.
        clock().advance(std::chrono::seconds(1));
        tab->askAgainWithOfferedModel();
        // The new row has to hold the full answer and stand last. Looking for the answer alone
        // would not show that it follows the error card.
        ASSERT_TRUE(settleUntil([&] {
            return server.requestCount() == requestsBefore + 1 && !tab->busy() && !rows().isStreaming()
                && rows().rowCount() > rowsBefore
                && role(rows().rowCount() - 1, ChatMessageListModel::TextRole).toString()
                == QString::fromLatin1(c.answer);
        })) << c.what
            << ": " << server.requestCount() - requestsBefore << " request(s), busy " << tab->busy() << ", streaming "
            << rows().isStreaming() << ", " << rows().rowCount() << " row(s), the last "
            << role(rows().rowCount() - 1, ChatMessageListModel::TextRole).toString().toStdString();
        EXPECT_EQ(server.requests().last().json().value(QStringLiteral("model")).toString(),
                  QStringLiteral("gpt-6-luna"))
            << c.what;
        EXPECT_TRUE(tab->offeredModel().isEmpty()) << c.what;
        EXPECT_TRUE(tab->errorText().isEmpty()) << c.what;
        // The failed question had been put back into its field, so asking again has to clear it
        // once more.
        EXPECT_TRUE(tab->question().isEmpty()) << c.what << ": the question was sent, not left in the field";
    }
}

// The offer as the Tasks tab shows it: under the failure in place of the
// empty list, and on the banner above the items once there are some. A
// click on it extracts with OpenAI's model, and the failure and its banner
// go once that run succeeded.
TEST_F(AskAITest, TheTasksTabOffersAModelOfASetUpServiceAndOneClickExtractsWithIt)
{
    ActionItemService items(uid, services().store());
    // The QML types have to be known to the engine, and the services attached to it, before the
    // tab's QML file is loaded.
    registerQmlTypes();
    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/recording/RecordingTasksTab.qml"), 900, 600);
    ASSERT_TRUE(view.window());
    // The tab has plain QML properties for what a window would hand over, so the objects are
    // passed as QObject pointers. They stay owned by the test.
    view.content()->setProperty("viewModel", QVariant::fromValue<QObject *>(viewModel.get()));
    view.content()->setProperty("service", QVariant::fromValue<QObject *>(&items));
    view.content()->setProperty("transcript", QString::fromLatin1(transcript));
    // Set after the tab was made, where the window passes it at once.
    items.startListening();
    view.window()->show();
    // Finds an item by its objectName whether it is visible or not, and gives null if there is
    // none.
    const auto named = [&](const char *name) { return view.content()->findChild<QQuickItem *>(QLatin1String(name)); };
    const auto clickOn = [&](QQuickItem *item) {
        // The click lands in the item's centre, converted from its own coordinates to those of the
        // window. The item has to be laid out and shown by then.
        QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    test::FakeProviderSettings::writeConfigFile(server, {ProviderId::OpenAI});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    // The order of the cases matters: the first starts with no items, so the offer stands in place
    // of the list, and the item it leaves behind is what brings up the banner in the second.
    const struct
    {
        const char *where;
        const char *offerButton;
        const char *item;
    } cases[] = {
        {"in place of the empty list", "emptyStateOfferButton", "Ship"},
        {"on the banner above the items", "bannerOfferButton", "Tell QA"},
    };
    for (const auto &c : cases) {
        // The default model again, served by Groq, which is not set up.
        services().modelPreferences().setSelectedModelId(QString::fromLatin1(ModelPreferenceManager::defaultModelId));
        QQuickItem *extract = named("extractButton");
        ASSERT_TRUE(extract);
        // This run fails because Groq is missing, and that failure is what brings up the offer.
        clickOn(extract);
        QQuickItem *offer = named(c.offerButton);
        ASSERT_TRUE(offer) << c.where;
        // The button exists before it shows, so finding it proves nothing yet; its visibility
        // does.
        ASSERT_TRUE(settleUntil([&] { return offer->isVisible(); })) << c.where;
        EXPECT_EQ(offer->property("text").toString(), QStringLiteral("Extract with GPT 6 Luna — OpenAI")) << c.where;
        const int requestsBefore = server.requestCount();
        server.enqueue(
            test::chatStream(QStringLiteral("{\"actionItems\":[{\"text\":\"%1\"}]}").arg(QLatin1String(c.item))));
        clickOn(offer);
        // Waits until the view model has stopped loading as well, so that the next case does not
        // start during this extraction.
        ASSERT_TRUE(settleUntil([&] {
            return server.requestCount() == requestsBefore + 1 && !offer->isVisible() && !viewModel->loading();
        })) << c.where;
        EXPECT_EQ(server.requests().last().json().value(QStringLiteral("model")).toString(),
                  QStringLiteral("gpt-6-luna"))
            << c.where;
        EXPECT_TRUE(settleUntil([&] {
            // The failure going, the banner hiding and the list showing follow from separate
            // signals, so they are awaited together.
            return !named("failureBanner")->isVisible() && named("itemList")->isVisible()
                && viewModel->actionItemsFailure().isEmpty();
        })) << c.where
            << ": the failure goes once the run succeeded; it reads \"" << viewModel->actionItemsFailure().toStdString()
            << "\", banner " << named("failureBanner")->isVisible() << ", list " << named("itemList")->isVisible()
            << ", items " << items.actionItems().size();
    }
    EXPECT_TRUE(settleUntil([&] { return items.actionItems().size() == 2; })) << "each click's item was saved";
}

TEST_F(AskAITest, TheAuthorEditsAndDeletesAMessageInEveryCopy)
{
    server.enqueue(test::chatStream(QStringLiteral("On Monday.")));
    tab->setQuestion(QStringLiteral("When?"));
    tab->sendQuestion();
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 1 && !rows().isStreaming(); }));
    const QString id = role(0, ChatMessageListModel::MessageIdRole).toString();

    // An empty text is accepted as an edit: the message stays in the chat with nothing in it and
    // is not taken for a deletion.
    rows().saveEdit(id, QString());
    ASSERT_TRUE(settleUntil([&] { return role(0, ChatMessageListModel::TextRole).toString().isEmpty(); }));

    QStringList deleted;
    // Collects the ids in the deleted signal, to show that it is sent once and for the right
    // message.
    QObject::connect(&rows(), &ChatMessageListModel::deleted, [&](const QString &gone) { deleted.append(gone); });
    rows().deleteMessage(id);
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 0; }));
    EXPECT_EQ(deleted, QStringList{id});
}

TEST_F(AskAITest, OneAnalysisWindowPerMessageRaisedWhenOpenedAgain)
{
    server.enqueue(test::chatStream(QStringLiteral("The summary.")));
    server.enqueue(test::chatStream(QStringLiteral("The insights.")));
    tab->runAnalysis(QStringLiteral("Executive Summary"));
    // The first analysis has to finish before the second starts, so that each gets the reply
    // queued for it and row 0 is the summary.
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 1 && !tab->busy(); }));
    tab->runAnalysis(QStringLiteral("Key Insights"));
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 2 && !tab->busy(); }));
    const QString summary = role(0, ChatMessageListModel::MessageIdRole).toString();
    const QString insights = role(1, ChatMessageListModel::MessageIdRole).toString();

    registerQmlTypes();
    QQmlEngine engine;
    AppServices::attach(engine, services());
    engine.addImportPath(QStringLiteral("qrc:/"));
    AnalysisWindows &windows = services().analysisWindows();
    // Windows are kept by message id. The service remembers the open ones, so a second call for
    // the same id returns the window that is already there.
    QQuickWindow *first = windows.open(engine, *viewModel, summary, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), QStringLiteral("Executive Summary"));
    EXPECT_EQ(first->size(), QSize(AnalysisWindows::width, AnalysisWindows::height));
    EXPECT_EQ(first->minimumSize(), QSize(640, 480));
    EXPECT_EQ(windows.open(engine, *viewModel, summary, {}), first);
    QQuickWindow *second = windows.open(engine, *viewModel, insights, {});
    EXPECT_NE(second, first);
    EXPECT_EQ(second->title(), QStringLiteral("Key Insights"));
    EXPECT_EQ(windows.count(), 2);

    // A follow-up is a question about the analysis, answered in the chat and
    // stored as the kind of the analysis it follows.
    auto *window = first->property("model").value<AnalysisWindowModel *>();
    ASSERT_TRUE(window);
    server.enqueue(test::chatStream(QStringLiteral("Because of QA.")));
    // Blanks alone are no question: nothing can be sent, and the call leaves the text as it is
    // instead of clearing it.
    window->setFollowUp(QStringLiteral("   "));
    EXPECT_FALSE(window->canSend());
    window->sendFollowUp();
    EXPECT_EQ(window->followUp(), QStringLiteral("   "));
    window->setFollowUp(QStringLiteral(" Why Monday? "));
    window->sendFollowUp();
    EXPECT_TRUE(window->followUp().isEmpty());
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 3 && !tab->busy() && !rows().isStreaming(); }));
    // The analysis text takes the transcript's place in the prompt, and the question is trimmed as
    // in the tab.
    EXPECT_TRUE(requestHolds(
        server.requests().last(),
        AIMessageService::prompt(QStringLiteral("The summary."), QString(), QStringLiteral("Why Monday?"))));
    EXPECT_EQ(role(2, ChatMessageListModel::AnalysisTypeRole).toString(), QStringLiteral("Executive Summary"));
    // The window lists its own message alone; the answer to the follow-up appears in the chat.
    EXPECT_EQ(window->message()->rowCount(), 1);

    // Deleted from the tab: the window stays and says so.
    rows().deleteMessage(summary);
    // A deletion made elsewhere should not close a window the user is reading, so the window stays
    // registered and its model reports that the message is gone.
    ASSERT_TRUE(settleUntil([&] { return !window->messageExists(); }));
    EXPECT_EQ(windows.window(summary), first);

    // Deleted with the window's own bubble: the window closes.
    auto *secondWindow = second->property("model").value<AnalysisWindowModel *>();
    // Here the user deletes the message from inside its window, so nothing is left to show there
    // and the window closes itself.
    secondWindow->message()->deleteMessage(insights);
    ASSERT_TRUE(settleUntil([&] { return windows.window(insights) == nullptr; }));

    first->close();
    // A closed window leaves the lookup at once, so opening the same message again makes a new
    // one.
    EXPECT_EQ(windows.window(summary), nullptr);
    QQuickWindow *again = windows.open(engine, *viewModel, summary, {});
    ASSERT_TRUE(again);
    // The message was deleted above, so there is no analysis type to take a title from and the
    // general one is used.
    EXPECT_EQ(again->title(), QStringLiteral("Analysis"));
    again->close();
    // The condition is never true, so this just runs events for a short while and lets the closed
    // windows be cleaned up before they are counted.
    test::processEventsUntil([] { return false; }, 20);
    EXPECT_EQ(windows.count(), 0);
}

// An analysis window is a secondary window: Escape and Ctrl+W close it.
TEST_F(AskAITest, EscapeAndCtrlWCloseAnAnalysisWindow)
{
    server.enqueue(test::chatStream(QStringLiteral("The summary.")));
    tab->runAnalysis(QStringLiteral("Executive Summary"));
    ASSERT_TRUE(settleUntil([&] { return rows().rowCount() == 1 && !tab->busy(); }));
    const QString summary = role(0, ChatMessageListModel::MessageIdRole).toString();

    registerQmlTypes();
    QQmlEngine engine;
    AppServices::attach(engine, services());
    engine.addImportPath(QStringLiteral("qrc:/"));
    AnalysisWindows &windows = services().analysisWindows();
    // One key without a modifier and one with Control; both go through the same steps below.
    const QKeyCombination closingKeys[] = {QKeyCombination(Qt::Key_Escape),
                                           QKeyCombination(Qt::ControlModifier, Qt::Key_W)};
    for (const QKeyCombination keys : closingKeys) {
        // Each round needs a new window, because the one before was closed by its key.
        QQuickWindow *window = windows.open(engine, *viewModel, summary, {});
        ASSERT_TRUE(window);
        // Shortcuts work in the active window, so a key sent before activation could be lost.
        ASSERT_TRUE(settleUntil([&] { return window->isActive(); }));
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
        // On failure the combined key code is printed, which tells which of the two shortcuts did
        // not close the window.
        EXPECT_TRUE(settleUntil([&] { return windows.window(summary) == nullptr; })) << keys.toCombined();
    }
}

} // namespace
} // namespace quorvel
