// A new user's first steps through the real application: the main window
// with its services and store in a fresh home, the offscreen platform and
// the test sound server. Driven by key and mouse events on the window: sign
// up, record through the menu command, stop, and find the recording in the
// list and on disk; select it, skip the guided tour, transcribe it on this
// computer from the Transcript tab (looking at an earlier recording while
// the run goes on, and coming back to it), see the fake provider server's summary
// and title in the library row, file it under a new project from the row's
// menu, ask the Ask AI tab a question whose
// streamed answer shows in the conversation, and find the extracted action
// item in the Action Items panel. The application's delays run
// on a manual clock; only the recording itself follows real time, as the
// microphone does, and the speech model works at its own pace.

#include "app/shell/AppServices.h"
#include "app/shell/QuorvelApp.h"
#include "workflows/RecordingWork.h"

#include "fakes/FakeProviderServer.h"
#include "fakes/FakeProviderSettings.h"
#include "fakes/FakeReply.h"
#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"
#include "transcription/ModelSettings.h"

#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/ManualClock.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

test::FakeReply chatStream(const QString &text)
{
    const QJsonObject delta{{QStringLiteral("content"), text}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    const QJsonObject event{{QStringLiteral("choices"), QJsonArray{choice}}};
    return test::FakeReply::stream().sendEvent(QJsonDocument(event).toJson(QJsonDocument::Compact)).sendEvent("[DONE]");
}

test::FakeReply titleAnswer(const QString &title)
{
    const QJsonObject message{{QStringLiteral("content"), title}};
    const QJsonObject choice{{QStringLiteral("message"), message}};
    return test::FakeReply::json(200, QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}});
}

} // namespace

class FirstRecordingJourneyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = test::microphoneProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        // The application's own folders, on the test's clock.
        const AppInfo appInfo = AppInfo::fromExecutableName(QStringLiteral("quorvel"));
        m_app = std::make_unique<QuorvelApp>(
            appInfo,
            std::make_shared<Environment>(appInfo, Paths::fromEnvironment(appInfo.applicationId()), m_clock,
                                          std::make_shared<Preferences>()));
        test::FakeProviderSettings::writeConfigFile(m_server);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        AppServices::attach(*m_engine, m_app->services());
        m_engine->load(QUrl(QString::fromLatin1(QuorvelApp::mainWindowUrl)));
        ASSERT_EQ(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        ASSERT_TRUE(m_window);
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    void TearDown() override
    {
        if (m_app && services().recordings().isRecording())
            services().recordings().discardRecording();
        m_engine.reset();
        m_app.reset();
    }

    // The visible item under `root` (in the scene's tree, where a view's
    // delegates live) for which `matches` holds.
    template<typename Predicate>
    static QQuickItem *visibleItem(QQuickItem *root, Predicate matches)
    {
        for (QQuickItem *child : root->childItems()) {
            if (!child->isVisible())
                continue;
            if (matches(child))
                return child;
            if (QQuickItem *found = visibleItem(child, matches))
                return found;
        }
        return nullptr;
    }

    // The visible item named `name`, once the window shows one.
    QQuickItem *waitForItem(const char *name)
    {
        QQuickItem *found = nullptr;
        test::processEventsUntil([&] {
            found = visibleItem(m_window->contentItem(), [&](const QQuickItem *item) {
                return item->objectName() == QLatin1String(name) && item->width() > 0;
            });
            return found != nullptr;
        });
        return found;
    }

    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, button, {}, center.toPoint());
    }

    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *item = waitForItem(field);
        ASSERT_TRUE(item) << field;
        // The form may still be moving into place after a switch of mode:
        // click where the field is now until it has the focus.
        ASSERT_TRUE(test::processEventsUntil(
            [&] {
                click(item);
                return item->hasActiveFocus();
            },
            300))
            << field;
        for (const QChar character : text)
            QTest::keyClick(m_window, character.toLatin1());
    }

    // What a text item shows: a rich-text item's plain text, else its text.
    static QString shownText(const QQuickItem *item)
    {
        if (item->metaObject()->indexOfMethod("getText(int,int)") >= 0) {
            QString text;
            QMetaObject::invokeMethod(const_cast<QQuickItem *>(item), "getText", Q_RETURN_ARG(QString, text),
                                      Q_ARG(int, 0), Q_ARG(int, item->property("length").toInt()));
            return text;
        }
        return item->property("text").toString();
    }

    bool isShowing(const QString &text) const
    {
        return visibleItem(m_window->contentItem(),
                           [&](const QQuickItem *item) { return shownText(item).contains(text); });
    }

    // Clicks `item` until `done` holds: it may still be moving into place.
    template<typename Condition>
    bool clickUntil(QQuickItem *item, Condition done)
    {
        return test::processEventsUntil(
            [&] {
                click(item);
                return done();
            },
            300);
    }

    void pressCtrl(Qt::Key key) { QTest::keyClick(m_window, key, Qt::ControlModifier); }

    // Processes events with the manual clock following real time, until
    // `condition` holds: for the recording, whose sound comes in real time.
    template<typename Condition>
    bool followRealTimeUntil(Condition condition)
    {
        QElapsedTimer real;
        real.start();
        qint64 followed = 0;
        return test::processEventsUntil([&] {
            const qint64 elapsed = real.elapsed();
            m_clock->advance(std::chrono::milliseconds(elapsed - followed));
            followed = elapsed;
            return condition();
        });
    }

    // Processes events, moving the manual clock on a quarter second whenever
    // nothing else happens, until `condition` holds (at most five minutes of
    // the clock).
    template<typename Condition>
    bool advanceUntil(Condition condition)
    {
        for (int round = 0; round < 1200; ++round) {
            if (test::processEventsUntil(condition, 20))
                return true;
            m_clock->advance(std::chrono::milliseconds(250));
        }
        return condition();
    }

    QQuickWindow *m_window = nullptr;
    test::FakeProviderServer m_server;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());

    AppServices &services() { return m_app->services(); }

private:
    std::unique_ptr<QuorvelApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

TEST_F(FirstRecordingJourneyTest, SignUpRecordThroughTheMenuAndFindTheRecording)
{
    QQuickItem *switchMode = waitForItem("switchModeButton");
    ASSERT_TRUE(switchMode) << "a new user sees the sign-in screen";
    click(switchMode);
    typeInto("fullNameField", QStringLiteral("Grace Hopper"));
    typeInto("emailField", QStringLiteral("grace@example.org"));
    typeInto("passwordField", QStringLiteral("compiler1952"));
    click(waitForItem("submitButton"));

    QQuickItem *emptyState = waitForItem("emptyState");
    ASSERT_TRUE(emptyState) << "the new account lands in an empty library";

    pressCtrl(Qt::Key_N);
    RecordingManager &recordings = services().recordings();
    ASSERT_TRUE(test::processEventsUntil([&] { return recordings.isRecording(); }, 500));
    ASSERT_TRUE(waitForItem("levelMeter")) << "the bar shows the meter while recording";
    // About three seconds of sound from the test server's microphone.
    ASSERT_TRUE(followRealTimeUntil([&] { return recordings.recordingDuration() >= 3; }));
    pressCtrl(Qt::Key_N);

    QQuickItem *list = waitForItem("recordingList");
    ASSERT_TRUE(list) << "the stopped recording is listed";
    auto *rows = qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
    ASSERT_TRUE(rows);
    ASSERT_TRUE(test::processEventsUntil([&] { return rows->rowCount() == 1; }));
    const QModelIndex first = rows->index(0, 0);
    const QString id = rows->data(first, rows->roleNames().key("recordingId")).toString();
    EXPECT_NE(rows->data(first, rows->roleNames().key("durationText")).toString(), QStringLiteral("0:00"));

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
    const int idRole = rows->roleNames().key("recordingId");
    const auto rowOf = [&](const QString &recordingId) {
        for (int index = 0; index < rows->rowCount(); ++index) {
            if (rows->data(rows->index(index, 0), idRole).toString() == recordingId)
                return rows->index(index, 0);
        }
        return QModelIndex();
    };
    const auto rowItem = [&](const QString &recordingId) {
        return visibleItem(
            list, [&](const QQuickItem *item) { return item->property("recordingId").toString() == recordingId; });
    };

    // Selecting the row opens the recording's window in the detail column,
    // where the guided tour starts for a new user: skip it.
    QQuickItem *row = rowItem(id);
    ASSERT_TRUE(row) << "the row of the recording";
    click(row);
    ASSERT_TRUE(waitForItem("recordingHeader")) << "the selected recording's window shows";
    QQuickItem *skip = waitForItem("tourSkip");
    ASSERT_TRUE(skip) << "the tour starts in a new user's first window";
    ASSERT_TRUE(clickUntil(skip, [&] { return !skip->isVisible(); })) << "Skip ends the tour";
    auto *window = waitForItem("recordingWindow");
    ASSERT_TRUE(window);
    QPointer<RecordingWork> shown = qobject_cast<RecordingWork *>(window->property("model").value<QObject *>());
    ASSERT_TRUE(shown) << "the window's work";

    // The Transcript tab runs the on-device transcription. The clip is a
    // tone, which the speech model names as a sound; the transcript still
    // goes to the provider, which answers the summary, the title and the
    // action items.
    services().modelSettings().setDefaultLocalModel(true);
    m_server.enqueue(chatStream(QStringLiteral("Grace explains how the compiler was built.")));
    m_server.enqueue(titleAnswer(QStringLiteral("The first compiler")));
    m_server.enqueue(chatStream(QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Write the manual\"}]}\n```")));
    QQuickItem *transcriptTab = waitForItem("tab1");
    ASSERT_TRUE(transcriptTab);
    click(transcriptTab);
    QQuickItem *transcribe = waitForItem("transcribeButton");
    ASSERT_TRUE(transcribe) << "a recording on this computer can be transcribed";
    ASSERT_TRUE(clickUntil(transcribe, [&] { return shown->isTranscribing(); })) << "Transcribe starts a run";
    // The earlier recording is looked at while the run goes on; back on the
    // new one, its window shows the same run.
    click(rowItem(earlier));
    EXPECT_TRUE(test::processEventsUntil([&] { return window->property("model").value<QObject *>() != shown; }))
        << "the earlier recording's window shows";
    EXPECT_TRUE(shown) << "the run's work outlives its window";
    click(rowItem(id));
    ASSERT_TRUE(test::processEventsUntil([&] { return window->property("model").value<QObject *>() == shown; }))
        << "coming back shows the run where it is";
    ASSERT_TRUE(advanceUntil([&] { return !shown->isTranscribing(); })) << "the run ends";
    EXPECT_EQ(shown->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    click(waitForItem("tab1"));
    QQuickItem *transcriptText = waitForItem("transcriptText");
    ASSERT_TRUE(transcriptText) << "the transcript replaces \"Not transcribed yet\"";
    EXPECT_FALSE(shownText(transcriptText).trimmed().isEmpty());
    EXPECT_EQ(shownText(transcriptText), shown->transcriptionText().value_or(QString()));

    const int titleRole = rows->roleNames().key("title");
    const int summaryRole = rows->roleNames().key("summary");
    EXPECT_TRUE(advanceUntil([&] {
        return rows->rowCount() == 2 && rows->data(rowOf(id), titleRole) == QStringLiteral("The first compiler")
            && rows->data(rowOf(id), summaryRole) == QStringLiteral("Grace explains how the compiler was built.");
    })) << "the row shows "
        << rows->data(rowOf(id), titleRole).toString().toStdString() << " / "
        << rows->data(rowOf(id), summaryRole).toString().toStdString();
    EXPECT_TRUE(rowOf(id).isValid()) << "the same recording, its row kept";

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
    QQuickItem *listed =
        visibleItem(list, [&](const QQuickItem *item) { return item->property("recordingId").toString() == id; });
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
