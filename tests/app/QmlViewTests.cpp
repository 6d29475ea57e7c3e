#include "app/QmlTypes.h"
#include "app/QuorvelApp.h"
#include "app/RootViewModel.h"
#include "app/ViewWindow.h"

#include "models/NotificationNames.h"
#include "platform/auth/AuthClient.h"
#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Every warning Qt or QML reports while a test runs.
QStringList &reportedWarnings()
{
    static QStringList warnings;
    return warnings;
}

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Offscreen runs have no runtime folder and cannot raise windows; that is
    // the test setup, not a view.
    const bool fromTestPlatform = message.startsWith(QLatin1String("QStandardPaths:"))
                                  || message.startsWith(QLatin1String("This plugin does not support"));
    if (type != QtDebugMsg && type != QtInfoMsg && !fromTestPlatform)
        reportedWarnings().append(message);
}

class QmlViewTest : public test::TestEnvironment
{
protected:
    static void SetUpTestSuite()
    {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        registerQmlTypes();
    }

    void SetUp() override
    {
        TestEnvironment::SetUp();
        reportedWarnings().clear();
        m_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previousHandler);
        EXPECT_EQ(reportedWarnings(), QStringList()) << reportedWarnings().join('\n').toStdString();
        TestEnvironment::TearDown();
    }

    // Lets bindings, loaders and the start tasks run.
    static void settle()
    {
        test::processEventsUntil([] { return false; }, 5);
    }

    static QObject *findNamed(QObject *root, const char *name)
    {
        return root->findChild<QObject *>(QLatin1String(name));
    }

private:
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(QmlViewTest, EveryViewLoadsWithoutWarnings)
{
    const char *views[] = {"AccountSettings", "AuthView",     "LegalLinks", "LibraryView",
                           "LLMModelPicker",  "ModelSettings", "RecordingRow", "RootView",
                           "SettingsView",    "TranscriptionModelPicker"};
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        useEdition(edition);
        for (const char *name : views) {
            QQmlEngine engine;
            QString errors;
            ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/qml/%1.qml").arg(QLatin1String(name)), 1280, 820,
                            &errors);
            ASSERT_TRUE(view.window()) << name << ": " << errors.toStdString();
            view.window()->show();
            settle();
        }
    }
}

TEST_F(QmlViewTest, MainWindowOpensAtItsSizeAndAnswersTheMenuShortcuts)
{
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(QuorvelApp::mainWindowUrl)));
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(1280, 820));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();

    QStringList posted;
    for (const QString &name : {QString(NotificationNames::toggleRecording), QString(NotificationNames::importAudio),
                                QString(NotificationNames::focusSearch), QString(NotificationNames::refreshLibrary)})
        NotificationCenter::shared().addObserver(name, nullptr, [&posted, name](const QVariantMap &) { posted.append(name); });

    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(posted, (QStringList{"app.toggleRecording", "app.importAudio", "app.focusSearch", "app.refreshLibrary"}));

    // "Settings…" opens the fixed-size settings window on its Account tab.
    auto *settings = window->findChild<QQuickWindow *>(QStringLiteral("settingsWindow"));
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isVisible());
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return settings->isVisible(); }));
    EXPECT_EQ(settings->size(), QSize(560, 620));
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize());
    QObject *tabs = settings->findChild<QObject *>(QStringLiteral("settingsTabs"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 0);
}

TEST_F(QmlViewTest, TheAlertFollowsTheAccountServiceAndClosesWithOk)
{
    test::runTask(AuthClient::shared().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    AuthClient::shared().signOut();

    QQmlEngine engine;
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/qml/AuthView.qml"), 1280, 820);
    ASSERT_TRUE(view.window());
    view.window()->show();
    view.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    QObject *state = view.content()->property("view").value<QObject *>();
    QObject *alert = findNamed(view.content(), "authErrorAlert");
    ASSERT_TRUE(state && alert);
    EXPECT_FALSE(alert->property("opened").toBool());

    state->setProperty("email", QStringLiteral("ada@example.org"));
    state->setProperty("password", QStringLiteral("wrong-one"));
    QMetaObject::invokeMethod(state, "submit");
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(findNamed(view.content(), "authErrorAlertMessage")->property("text").toString(),
              QStringLiteral("Incorrect password"));

    // "OK" has the focus: Return closes the alert, which clears the flag.
    auto *ok = qobject_cast<QQuickItem *>(findNamed(view.content(), "authErrorAlertCancelButton"));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(test::processEventsUntil([&] { return ok->hasActiveFocus(); }));
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(AuthService::shared().showError());
}

TEST_F(QmlViewTest, TheStartupReportShowsOverTheSignInScreenUntilClosed)
{
    const QString storeFile = environment().paths().storeDatabaseFile();
    {
        // The previous run was signed in; the file was emptied since.
        AuthClient previousRun(storeFile, dataFolder());
        test::runTask(previousRun.createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    }
    ASSERT_TRUE(QFile(storeFile).resize(0));

    QQmlEngine engine;
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/qml/RootView.qml"), 1280, 820);
    ASSERT_TRUE(view.window());
    view.window()->show();
    QObject *alert = findNamed(view.content(), "startupReportAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(findNamed(view.content(), "startupReportAlertMessage")->property("text").toString(),
              QStringLiteral("Quorvel could not open its data at %1: the file is empty.").arg(storeFile));
    EXPECT_TRUE(findNamed(view.content(), "authErrorAlert")); // the sign-in screen is beneath

    QMetaObject::invokeMethod(findNamed(view.content(), "startupReportAlertCancelButton"), "clicked");
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    const auto *state = view.content()->findChild<RootViewModel *>();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isStartupReportPresented());
}

TEST_F(QmlViewTest, TheDeleteAlertCancelsWithoutDeleting)
{
    test::runTask(AuthService::shared().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
    QQmlEngine engine;
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/qml/AccountSettings.qml"), 560, 620);
    ASSERT_TRUE(view.window());
    view.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    QObject *state = view.content()->property("view").value<QObject *>();
    ASSERT_TRUE(test::processEventsUntil([&] { return state->property("hasUser").toBool(); }));

    auto *deleteButton = qobject_cast<QQuickItem *>(findNamed(view.content(), "deleteAccountButton"));
    QObject *alert = findNamed(view.content(), "deleteAccountAlert");
    ASSERT_TRUE(deleteButton && alert);
    QMetaObject::invokeMethod(deleteButton, "clicked");
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_TRUE(state->property("confirmDelete").toBool());

    auto *cancel = qobject_cast<QQuickItem *>(findNamed(view.content(), "deleteAccountAlertCancelButton"));
    ASSERT_TRUE(cancel);
    QMetaObject::invokeMethod(cancel, "clicked");
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(state->property("confirmDelete").toBool());
    EXPECT_FALSE(state->property("isDeleting").toBool());
    EXPECT_TRUE(AuthClient::shared().currentUser());
}

} // namespace
