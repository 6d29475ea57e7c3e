// A new user's first steps through the real application: the main window
// with its services and store in a fresh home, the offscreen platform and
// the test sound server. Driven by key and mouse events on the window: sign
// up, record through the menu command, stop, and find the recording selected
// in the list and on disk; select it, skip the guided tour, transcribe it on this
// computer from the Transcript tab (looking at an earlier recording while
// the run goes on, and coming back to it) while OpenAI is not set up, set
// OpenAI up in Settings > Models by typing and see the fake provider
// server's summary and title come to the library row, file it under a new
// project from the row's menu, ask the Ask AI tab a question whose
// streamed answer shows in the conversation, see the Tasks tab say why no
// action items came while the default model's service is not set up (and
// offer a model of the one that is), set that service up in Settings >
// Models by typing, its row reached by Tab, extract again without a
// second copy of any item, and find the extracted action item in the Action
// Items panel. The application's delays run
// on a manual clock; only the recording itself follows real time, as the
// microphone does, and the speech model works at its own pace.

#include "JourneyFixture.h"

#include "workflows/RecordingWork.h"

#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderSettings.h"
#include "models/NotificationNames.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "transcription/ModelSettings.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Types plain ASCII text, a key at a time, into the window's focused item.
void typeKeys(QWindow *window, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

} // namespace

class FirstRecordingJourneyTest : public JourneyFixture
{
protected:
    void SetUp() override
    {
        const QString problem = microphoneProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        JourneyFixture::SetUp();
    }

    // Sets `provider` (the service of row `row`) up in Settings > Models as a
    // user types it: a click in the first service's address field, Tab down
    // to the service's row (the view scrolls it into sight), its address,
    // Tab, its key, Escape. Both are kept, and the keyboard is back in the
    // main window.
    void setUpByTyping(ProviderId provider, int row)
    {
        pressCtrl(Qt::Key_Comma);
        QQuickWindow *settings = m_window->findChild<QQuickWindow *>(QStringLiteral("settingsWindow"));
        ASSERT_TRUE(settings);
        ASSERT_TRUE(test::processEventsUntil([&] { return settings->isVisible(); })) << "Ctrl+, opens the settings";
        settings->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        const auto settingsItem = [settings](const QString &name) {
            return visibleItem(settings->contentItem(),
                               [&name](const QQuickItem *item) { return item->objectName() == name; });
        };
        const auto clickInSettings = [settings](QQuickItem *item) {
            QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier,
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        ASSERT_TRUE(settingsItem(QStringLiteral("modelsTabButton")));
        clickInSettings(settingsItem(QStringLiteral("modelsTabButton")));
        QQuickItem *firstAddress = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] {
            return (firstAddress = settingsItem(QStringLiteral("urlField0"))) != nullptr;
        })) << "the Models tab shows the first service's address field";
        clickInSettings(firstAddress);
        ASSERT_TRUE(test::processEventsUntil([&] { return firstAddress->hasActiveFocus(); }));
        for (int field = 0; field < 2 * row; ++field)
            QTest::keyClick(settings, Qt::Key_Tab);
        QQuickItem *address = settingsItem(QStringLiteral("urlField%1").arg(row));
        ASSERT_TRUE(address);
        ASSERT_TRUE(address->hasActiveFocus()) << "Tab reaches the address of row " << row;
        QQuickItem *view = settingsItem(QStringLiteral("modelsFlickable"));
        ASSERT_TRUE(view);
        EXPECT_TRUE(QRectF(0, 0, view->width(), view->height())
                        .contains(address->mapRectToItem(view, QRectF(0, 0, address->width(), address->height()))))
            << "the focused field is in sight";
        const QString url = m_server.serviceUrl(FakeProviderSettings::segment(provider));
        const QString name = providerName(provider);
        const auto keptUrl = [&name] {
            return OwnerOnlyIniFile(ProviderSettings::defaultConfigFilePath())
                .read()
                .value(name.toLower())
                .value(QStringLiteral("url"));
        };
        QTest::keyClick(settings, Qt::Key_A, Qt::ControlModifier);
        typeKeys(settings, url);
        EXPECT_EQ(address->property("text").toString(), url) << "the field shows the address typed";
        QTest::keyClick(settings, Qt::Key_Tab);
        EXPECT_EQ(keptUrl(), url) << "leaving the field keeps the address";
        typeKeys(settings, FakeProviderSettings::key(provider));
        QTest::keyClick(settings, Qt::Key_Escape);
        ASSERT_TRUE(test::processEventsUntil([&] { return !settings->isVisible(); })) << "Escape closes the settings";
        EXPECT_TRUE(test::processEventsUntil([&] { return m_window->isActive(); }))
            << "the main window has the keyboard";
        EXPECT_TRUE(test::processEventsUntil([&] {
            return services().secrets().value(name) == FakeProviderSettings::key(provider);
        })) << "the key typed is kept";
        EXPECT_EQ(keptUrl(), url) << "the address typed is kept with the key";
    }
};

TEST_F(FirstRecordingJourneyTest, SignUpRecordThroughTheMenuAndFindTheRecording)
{
    ASSERT_NO_FATAL_FAILURE(
        signUp(QStringLiteral("Grace Hopper"), QStringLiteral("grace@example.org"), QStringLiteral("compiler1952")));

    pressCtrl(Qt::Key_N);
    RecordingManager &recordings = services().recordings();
    ASSERT_TRUE(test::processEventsUntil([&] { return recordings.isRecording(); }, 500));
    ASSERT_TRUE(waitForItem("levelMeter")) << "the bar shows the meter while recording";
    // About three seconds of sound from the test server's microphone.
    ASSERT_TRUE(followRealTimeUntil([&] { return recordings.recordingDuration() >= 3; }));
    pressCtrl(Qt::Key_N);

    QQuickItem *list = recordingList();
    ASSERT_TRUE(list) << "the stopped recording is listed";
    QAbstractItemModel *rows = rowsOf(list);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(test::processEventsUntil([&] { return rows->rowCount() == 1; }));
    const QModelIndex first = rows->index(0, 0);
    const QString id = rows->data(first, rows->roleNames().key("recordingId")).toString();
    EXPECT_NE(rows->data(first, rows->roleNames().key("durationText")).toString(), QStringLiteral("0:00"));
    // Stopped by the menu command as by Stop & Save: the new recording is
    // selected and its window shows.
    QQuickItem *stoppedWindow = waitForItem("recordingWindow");
    ASSERT_TRUE(stoppedWindow) << "the new recording's window opens";
    EXPECT_TRUE(test::processEventsUntil([&] { return stoppedWindow->property("sourceId").toString() == id; }));

    const QFileInfo file(recordings.recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".m4a"));
    EXPECT_TRUE(file.isFile()) << file.filePath().toStdString();
    EXPECT_GT(file.size(), 10'000);
    EXPECT_NEAR(test::probeAudio(file.filePath()).duration, 3, 1.5);

    // An earlier recording, put in the folder as an import would, to switch
    // to while the new one is transcribed.
    const QString earlier = QStringLiteral("earlier");
    test::writeSineWav(recordings.recordingsFolder() + QLatin1Char('/') + earlier + QStringLiteral(".m4a"), 16000, 1,
                       2.0);
    test::runTask(recordings.refreshRecordings(false, true));
    ASSERT_TRUE(test::processEventsUntil([&] { return rows->rowCount() == 2; }));

    // Selecting the row opens the recording's window in the detail column,
    // where the guided tour starts for a new user: skip it.
    ASSERT_NO_FATAL_FAILURE(openRow(list, id, true));
    auto *window = waitForItem("recordingWindow");
    ASSERT_TRUE(window);
    QPointer<RecordingWork> shown = qobject_cast<RecordingWork *>(window->property("model").value<QObject *>());
    ASSERT_TRUE(shown) << "the window's work";

    // The Transcript tab runs the on-device transcription. The clip is a
    // tone, which the speech model names as a sound; the transcript still
    // goes to the provider, which answers the summary, the title and the
    // action items.
    // OpenAI, whose model writes the summary and the title, is not set up
    // yet; Groq, which serves the default model, answers the action items.
    FakeProviderSettings::writeConfigFile(
        m_server, {ProviderId::Anthropic, ProviderId::Gemini, ProviderId::DeepSeek, ProviderId::Groq});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    services().modelSettings().setDefaultLocalModel(true);
    m_server.enqueue(chatStream(QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Write the manual\"}]}\n```")));
    QQuickItem *transcriptTab = waitForItem("tab1");
    ASSERT_TRUE(transcriptTab);
    click(transcriptTab);
    QQuickItem *transcribe = waitForItem("transcribeButton");
    ASSERT_TRUE(transcribe) << "a recording on this computer can be transcribed";
    ASSERT_TRUE(clickUntil(transcribe, [&] { return shown->isTranscribing(); })) << "Transcribe starts a run";
    // The earlier recording is looked at while the run goes on; back on the
    // new one, its window shows the same run.
    click(rowItem(list, earlier));
    EXPECT_TRUE(test::processEventsUntil([&] { return window->property("model").value<QObject *>() != shown; }))
        << "the earlier recording's window shows";
    EXPECT_TRUE(shown) << "the run's work outlives its window";
    click(rowItem(list, id));
    ASSERT_TRUE(test::processEventsUntil([&] { return window->property("model").value<QObject *>() == shown; }))
        << "coming back shows the run where it is";
    ASSERT_TRUE(advanceUntil([&] { return !shown->isTranscribing(); })) << "the run ends";
    EXPECT_EQ(shown->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    click(waitForItem("tab1"));
    QQuickItem *transcriptText = waitForItem("transcriptText");
    ASSERT_TRUE(transcriptText) << "the transcript replaces \"Not transcribed yet\"";
    EXPECT_FALSE(shownText(transcriptText).trimmed().isEmpty());
    EXPECT_EQ(shownText(transcriptText), shown->transcriptionText().value_or(QString()));

    EXPECT_TRUE(advanceUntil([&] {
        return m_server.requestCount() == 1 && !shown->summaryFailure().isEmpty()
            && !shown->isGeneratingSummaryAndTitle() && !shown->loading();
    })) << "the action items were asked; the summary says OpenAI is missing";

    // OpenAI is set up in Settings > Models by typing: the summary and the
    // title come to the row without selecting the recording again.
    m_server.enqueue(chatStream(QStringLiteral("Grace explains how the compiler was built.")));
    m_server.enqueue(titleAnswer(QStringLiteral("The first compiler")));
    ASSERT_NO_FATAL_FAILURE(setUpByTyping(ProviderId::OpenAI, 0));
    const int titleRole = rows->roleNames().key("title");
    const int summaryRole = rows->roleNames().key("summary");
    EXPECT_TRUE(advanceUntil([&] {
        return rows->rowCount() == 2 && rows->data(rowOf(rows, id), titleRole) == QStringLiteral("The first compiler")
            && rows->data(rowOf(rows, id), summaryRole) == QStringLiteral("Grace explains how the compiler was built.");
    })) << "the row shows "
        << rows->data(rowOf(rows, id), titleRole).toString().toStdString() << " / "
        << rows->data(rowOf(rows, id), summaryRole).toString().toStdString();
    EXPECT_TRUE(rowOf(rows, id).isValid()) << "the same recording, its row kept";

    // A project for it, from the sidebar; "Move to Project" in the row's
    // menu files the recording (on its chat room) there, and the project
    // counts it.
    click(waitForItem("newGroupButton"));
    typeInto("groupNameField", QStringLiteral("Compilers"));
    QTest::keyClick(m_window, Qt::Key_Return);
    const QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("newGroupSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet->property("visible").toBool(); }))
        << "the sheet closes once the project is stored";
    QQuickItem *project = waitForItem("groupRow");
    ASSERT_TRUE(project) << "the new project is listed";
    EXPECT_EQ(project->property("title").toString(), "Compilers");
    EXPECT_EQ(project->property("badge").toInt(), 0);
    QQuickItem *listed = rowItem(list, id);
    ASSERT_TRUE(listed);
    click(listed, Qt::RightButton);
    QQuickItem *moveTo = visibleItem(m_window->contentItem(), [](const QQuickItem *item) {
        const auto *submenu = item->property("subMenu").value<QObject *>();
        return submenu && submenu->objectName() == QLatin1String("moveToMenu");
    });
    ASSERT_TRUE(moveTo) << "the row's menu offers \"Move to Project\"";
    click(moveTo);
    click(waitForItem("moveToGroupItem"));
    EXPECT_TRUE(advanceUntil([&] { return project->property("badge").toInt() == 1; })) << "filed under the project";

    // A question from the Ask AI tab's composer; the provider streams the answer.
    m_server.enqueue(chatStream(QStringLiteral("Grace built it in 1952.")));
    QQuickItem *askTab = waitForItem("tab2");
    ASSERT_TRUE(askTab);
    click(askTab);
    QQuickItem *question = waitForItem("questionField");
    ASSERT_TRUE(question);
    ASSERT_TRUE(test::processEventsUntil([&] { return question->isEnabled(); })) << "the transcript opens the composer";
    typeInto("questionField", QStringLiteral("Who built the compiler"));
    // The action items of the new transcript may still be on their way.
    QQuickItem *send = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
        send = visibleItem(m_window->contentItem(), [](const QQuickItem *item) {
            return item->objectName() == QLatin1String("sendButton") && item->width() > 0;
        });
        return send != nullptr;
    })) << "the composer can send";
    click(send);
    EXPECT_TRUE(advanceUntil([&] { return isShowing(QStringLiteral("Grace built it in 1952.")); }))
        << "the answer shows in the conversation";

    // With only OpenAI set up, extracting action items again with the
    // default model (served by Groq) cannot be done: the Tasks tab says
    // which service is missing and where to set it up, above the item it has.
    FakeProviderSettings::writeConfigFile(m_server, {ProviderId::OpenAI});
    services().notifications().post(NotificationNames::providerSettingsChanged);
    QQuickItem *tasksTab = waitForItem("tab3");
    ASSERT_TRUE(tasksTab);
    click(tasksTab);
    QQuickItem *extract = waitForItem("extractButton");
    ASSERT_TRUE(extract);
    ASSERT_TRUE(advanceUntil([&] { return extract->isEnabled(); })) << "no extraction is under way";
    const int requestsBefore = m_server.requestCount();
    click(extract);
    const QString groqMissing = QStringLiteral("No service is configured for Groq: this model is served by Groq, and "
                                               "no Groq key is set. Enter the address and key of Groq in Settings > "
                                               "Models.");
    EXPECT_TRUE(advanceUntil([&] {
        return isShowing(QStringLiteral("Action items could not be extracted. ") + groqMissing)
            || isShowing(groqMissing);
    })) << "the Tasks tab says why no items came";
    EXPECT_EQ(m_server.requestCount(), requestsBefore) << "nothing was sent";

    // The failure offers the model of the service that is set up.
    QQuickItem *offer = waitForItem("bannerOfferButton");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->property("text").toString(), QStringLiteral("Extract with GPT 6 Luna — OpenAI"));

    // Groq is set up as a user types it instead, its row reached by Tab; the
    // next extraction clears the banner and adds no item twice.
    ASSERT_NO_FATAL_FAILURE(setUpByTyping(ProviderId::Groq, 4));

    const auto shownTimes = [&](const QString &text) {
        int times = 0;
        const std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (!child->isVisible())
                    continue;
                times += shownText(child) == text ? 1 : 0;
                count(child);
            }
        };
        count(waitForItem("itemList"));
        return times;
    };
    const int listedBefore = shownTimes(QStringLiteral("Write the manual"));
    ASSERT_GT(listedBefore, 0) << "the item of the transcript's own extraction is listed";
    m_server.enqueue(chatStream(QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Write the manual\"}]}\n```")));
    ASSERT_TRUE(advanceUntil([&] { return extract->isEnabled(); }));
    click(extract);
    EXPECT_TRUE(advanceUntil([&] { return m_server.requestCount() == requestsBefore + 1 && extract->isEnabled(); }))
        << "the typed key and address reach the extraction";
    EXPECT_FALSE(isShowing(QStringLiteral("Action items could not be extracted. ") + groqMissing))
        << "the banner goes once an extraction succeeded";
    EXPECT_EQ(shownTimes(QStringLiteral("Write the manual")), listedBefore) << "a second extraction adds nothing";

    // The action item the provider found waits in the Action Items panel.
    QQuickItem *actionItems = waitForItem("actionItemsRow");
    ASSERT_TRUE(actionItems);
    click(actionItems);
    ASSERT_TRUE(waitForItem("actionItemsPanel")) << "the sidebar entry shows the panel";
    EXPECT_TRUE(advanceUntil([&] { return isShowing(QStringLiteral("Write the manual")); }))
        << "the extracted item is listed, pending";

    // The contacts panel: a request to an address no account has says so.
    click(waitForItem("contactsRow"));
    ASSERT_TRUE(waitForItem("contactsPanel")) << "the sidebar entry shows the contacts panel";
    typeInto("contactEmailField", QStringLiteral("Nobody@Example.org"));
    QTest::keyClick(m_window, Qt::Key_Return);
    EXPECT_TRUE(advanceUntil([&] { return isShowing(QStringLiteral("No account found for nobody@example.org.")); }))
        << "the outcome shows under the field";
}
