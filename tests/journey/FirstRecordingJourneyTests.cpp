// A new user's first steps through the real application: the main window
// with its services and store in a fresh home, the offscreen platform and
// the test sound server. Driven only by key and mouse events on the window:
// sign up, record through the menu command, stop, and find the recording in
// the list and on disk. Later windows extend this road.

#include "app/QuorvelApp.h"

#include "services/RecordingManager.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include "platform/system/SharedInstance.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

class FirstRecordingJourneyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString problem = test::microphoneProblem();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        m_app = std::make_unique<QuorvelApp>(AppInfo::fromExecutableName(QStringLiteral("quorvel")));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->load(QUrl(QString::fromLatin1(QuorvelApp::mainWindowUrl)));
        ASSERT_EQ(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        ASSERT_TRUE(m_window);
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    void TearDown() override
    {
        if (RecordingManager *recordings = RecordingManager::sharedIfCreated(); recordings && recordings->isRecording())
            recordings->discardRecording();
        m_engine.reset();
        m_app.reset();
        SharedInstanceRegistry::resetAll();
    }

    // The visible item named `name`, once the window shows one.
    QQuickItem *waitForItem(const char *name)
    {
        QQuickItem *found = nullptr;
        test::processEventsUntil([&] {
            const QList<QQuickItem *> items = m_window->findChildren<QQuickItem *>(QLatin1String(name));
            for (QQuickItem *item : items) {
                if (item->isVisible() && item->width() > 0)
                    found = item;
            }
            return found != nullptr;
        });
        return found;
    }

    void click(QQuickItem *item)
    {
        const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, center.toPoint());
    }

    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *item = waitForItem(field);
        ASSERT_TRUE(item) << field;
        // The form may still be moving into place after a switch of mode:
        // click where the field is now until it has the focus.
        ASSERT_TRUE(test::processEventsUntil([&] {
            click(item);
            return item->hasActiveFocus();
        }, 300)) << field;
        for (const QChar character : text)
            QTest::keyClick(m_window, character.toLatin1());
    }

    void pressCtrl(Qt::Key key) { QTest::keyClick(m_window, key, Qt::ControlModifier); }

    QQuickWindow *m_window = nullptr;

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
    RecordingManager &recordings = RecordingManager::shared();
    ASSERT_TRUE(test::processEventsUntil([&] { return recordings.isRecording(); }, 500));
    ASSERT_TRUE(waitForItem("levelMeter")) << "the bar shows the meter while recording";
    // About three seconds of sound from the test server's microphone.
    ASSERT_TRUE(test::processEventsUntil([&] { return recordings.recordingDuration() >= 3; }));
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
}
