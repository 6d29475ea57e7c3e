/*
 * Drives the QML views and the main window offscreen, with real key and mouse events, and compares
 * what is shown with the state of the services behind it. QmlViewTest collects warnings during a
 * test and fails it at tear-down if there were any, so a test that merely loads a view still
 * checks something. MainWindowTest builds on it and loads the whole application window, active and
 * ready for shortcuts. Much of the work runs through the event loop, so the tests act, wait with
 * processEventsUntil for a property to change, and then check. Engines must go before the services
 * attached to them.
 */
#include "QtWarningCollector.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "app/shell/QmlTypes.h"
#include "app/shell/QuorvelApp.h"
#include "app/shell/RootViewModel.h"
#include "app/shell/ViewWindow.h"
#include "app/signin/LegalLinksModel.h"

#include "models/NotificationNames.h"
#include "platform/auth/AuthClient.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;

namespace {

// Types plain ASCII text, a key at a time, into the window's focused item.
void typeKeys(QWindow *window, const QString &text)
{
    // A character outside Latin-1 would become 0 here, so the text has to be plain ASCII.
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

// Base of the view tests. It attaches no engine itself: a test creates its own engine and attaches
// services() to it before loading a view.
class QmlViewTest : public test::WithServices<AppServices>
{
protected:
    // The style has to be chosen before the first Qt Quick Controls are loaded, so it is set per
    // suite and not per test. MainWindowTest inherits this and runs it for its own suite.
    static void SetUpTestSuite()
    {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        registerQmlTypes();
    }

    void SetUp() override
    {
        WithServices::SetUp();
        // Started after the base set-up, so the list holds what is reported from here until
        // TearDown ends the collecting.
        m_collector.emplace(test::QtWarningCollector::Scope::everything, m_warnings);
    }

    void TearDown() override
    {
        // Collecting stops before the list is compared, so the list no longer changes while it is
        // checked, and messages from the services' own tear-down do not count against the test.
        m_collector.reset();
        EXPECT_EQ(m_warnings, QStringList()) << m_warnings.join('\n').toStdString();
        WithServices::TearDown();
    }

    // Lets bindings, loaders and the start tasks run.
    static void settle()
    {
        // The condition is never true, so this always uses up the whole limit of 5. Use it where
        // there is no property to wait for, for instance to show that something did not happen.
        test::processEventsUntil([] { return false; }, 5);
    }

    static QObject *findNamed(QObject *root, const char *name)
    {
        // Searches all levels below root, not just direct children, and gives null when no object
        // has the name. The cast to QQuickItem in the callers passes null on, so one assertion on
        // the result covers both.
        return root->findChild<QObject *>(QLatin1String(name));
    }

private:
    // Every warning Qt or QML reports while a test runs.
    QStringList m_warnings;
    // Declared after m_warnings, which it writes to, so that it is also destroyed before the list.
    std::optional<test::QtWarningCollector> m_collector;
};

// The check for warnings is in TearDown; the body itself asserts just that each view gets a
// window.
TEST_F(QmlViewTest, EveryViewLoadsWithoutWarnings)
{
    // Paths below qrc:/Quorvel/ without the .qml ending, which is added on loading.
    // "signin/AuthView" becomes qrc:/Quorvel/signin/AuthView.qml.
    const char *views[] = {"settings/AccountSettings",
                           "signin/AuthView",
                           "signin/LegalLinks",
                           "library/LibraryView",
                           "settings/LLMModelPicker",
                           "settings/ModelSettings",
                           "recording/RecordingDetailView",
                           "library/RecordingRow",
                           "shell/RootView",
                           "settings/SettingsView",
                           "settings/TranscriptionModelPicker",
                           "askai/AskAITab",
                           "recording/RecordingTasksTab",
                           "askai/AnalysisView",
                           "recording/TourOverlay",
                           "actionitems/ActionItemsPanel"};
    // Sixteen views in two editions make 32 loads in one test.
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        useEdition(edition);
        for (const char *name : views) {
            // A fresh engine per view keeps one view's types and objects from hiding a problem in
            // the next. It is declared before the view so that the view is destroyed first.
            QQmlEngine engine;
            AppServices::attach(engine, services());
            QString errors;
            ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/%1.qml").arg(QLatin1String(name)), 1280, 820, &errors);
            // The name is part of the message because a failure here ends the test, leaving the
            // remaining views unloaded.
            ASSERT_TRUE(view.window()) << name << ": " << errors.toStdString();
            view.window()->show();
            settle();
        }
    }
}

// The main window, shown and active.
class MainWindowTest : public QmlViewTest
{
protected:
    // The order matters: the services are attached and the import path is added before the load,
    // since the window's bindings are evaluated while it is being created.
    void SetUp() override
    {
        QmlViewTest::SetUp();
        // A desktop pointer hovers; the offscreen platform says it does not.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        AppServices::attach(*m_engine, services());
        // As the application does: the views of other folders come from the module.
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->load(QUrl(QString::fromLatin1(QuorvelApp::mainWindowUrl)));
        // load() returns no result. A main window that failed to load shows up here as an empty
        // list of root objects.
        ASSERT_EQ(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        ASSERT_TRUE(m_window);
        // Shortcuts are handled by the active window, so the tests may not send keys before this
        // has succeeded.
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
        settle();
    }

    void TearDown() override
    {
        // The style hints belong to the whole process, so the hover setting is put back for the
        // tests that run after this one.
        QGuiApplication::styleHints()->setUseHoverEffects(false);
        // The window's views end before the services they use.
        m_engine.reset();
        QmlViewTest::TearDown();
    }

    // The QML property of the application window, read by name. It is null if the window has no
    // menu bar of an item type.
    QQuickItem *menuBar() const { return m_window->property("menuBar").value<QQuickItem *>(); }

    // Asks the bar's itemAt through the meta-object, as its C++ type is not public. The titles are
    // 0 File, 1 Edit and 2 View; the result stays null if the call fails or the index has no
    // title.
    QQuickItem *menuTitle(int index) const
    {
        QQuickItem *title = nullptr;
        QMetaObject::invokeMethod(menuBar(), "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, index));
        return title;
    }

    // The title is used without a check, so the index must be one that exists.
    QObject *menu(int index) const { return menuTitle(index)->property("menu").value<QObject *>(); }

    // Scene coordinates are those of the window the item is in, which is what the QTest mouse
    // functions expect. For an item 80 by 20 the local point is (40, 10), then shifted by the
    // item's place in the scene.
    QPoint centerOf(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    // Found as a descendant of the main window, where it exists from the start but hidden. Opening
    // and closing change its visibility, so a pointer to it stays usable between rounds.
    QQuickWindow *settingsWindow() const
    {
        return m_window->findChild<QQuickWindow *>(QStringLiteral("settingsWindow"));
    }

    // "Settings…" from the main window; the settings window then has the keyboard.
    void openSettings()
    {
        // Ctrl+, is sent to the main window, which may have lost activation to the settings window
        // in an earlier round.
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
        ASSERT_TRUE(test::processEventsUntil([&] { return settingsWindow()->isVisible(); }));
        settingsWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow()));
    }

    // These two are not opposites. "opened" becomes true once the opening transition has finished,
    // "visible" becomes false once the closing one has, and in between both functions return
    // false. Wait for the one that names the state needed.
    static bool isOpen(QObject *menu) { return menu->property("opened").toBool(); }
    static bool isClosed(QObject *menu) { return !menu->property("visible").toBool(); }

    // Owns the loaded window. m_window is a plain pointer into it and is not valid after the
    // engine is reset in TearDown.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

TEST_F(MainWindowTest, OpensAtItsSizeAndAnswersTheMenuShortcuts)
{
    QQuickWindow *window = m_window;
    EXPECT_EQ(window->size(), QSize(1280, 820));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));

    QStringList posted;
    // Each observer keeps its own copy of the name, since the loop variable is gone by the time a
    // shortcut fires, while the list is shared by reference.
    for (const QString &name : {QString(NotificationNames::toggleRecording), QString(NotificationNames::importAudio),
                                QString(NotificationNames::focusSearch), QString(NotificationNames::refreshLibrary)})
        services().notifications().addObserver(name, nullptr,
                                               [&posted, name](const QVariantMap &) { posted.append(name); });

    // Sent in the order of the names above. Comparing the whole list then shows that each shortcut
    // posted its own notification, once and in turn.
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(posted, (QStringList{"app.toggleRecording", "app.importAudio", "app.focusSearch", "app.refreshLibrary"}));

    // "Settings…" opens the fixed-size settings window on its Account tab.
    QQuickWindow *settings = settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isVisible());
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return settings->isVisible(); }));
    EXPECT_EQ(settings->size(), QSize(560, 620));
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize());
    QObject *tabs = settings->findChild<QObject *>(QStringLiteral("settingsTabs"));
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 0);
}

TEST_F(MainWindowTest, MenusShowTheirShortcuts)
{
    // The pointer is moved first so that the title is hovered before the press, as with a real
    // mouse.
    QTest::mouseMove(m_window, centerOf(menuTitle(0)));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centerOf(menuTitle(0)));
    ASSERT_TRUE(test::processEventsUntil([&] { return isOpen(menu(0)); }));

    QStringList shown;
    // Read while the menu is open, one label per item that has this object name.
    const QList<QQuickItem *> labels = menu(0)->findChildren<QQuickItem *>(QStringLiteral("shortcutText"));
    for (QQuickItem *label : labels)
        shown.append(label->property("text").toString());
    // Items without a shortcut have an empty text and are dropped. Sorting makes the comparison
    // independent of the order in the menu; the comma sorts before the letters, so "Ctrl+," comes
    // first.
    shown.removeAll(QString());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Ctrl+,", "Ctrl+N", "Ctrl+Q", "Ctrl+Shift+I"}));
}

// A screen reader reads the menu titles without their mnemonic marks.
TEST_F(MainWindowTest, MenuTitlesAreReadWithoutTheirMnemonicMarks)
{
    // Accessibility is a switch for the whole process. It is turned on for the queries and off
    // again before the names are compared.
    QAccessible::setActive(true);
    QStringList names;
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(menuTitle(index));
        ASSERT_TRUE(title);
        names.append(title->text(QAccessible::Name));
    }
    QAccessible::setActive(false);
    EXPECT_EQ(names, (QStringList{"File", "Edit", "View"}));
}

// Covers both places the pointer can be when Escape is pressed, because hovering and an open menu
// can each light a title.
TEST_F(MainWindowTest, EscapeLeavesNoMenuTitleHighlighted)
{
    const struct
    {
        const char *how;
        bool pointerStaysOnTitle;
    } cases[] = {
        {"pointer on the title", true},
        {"pointer moved into the menu", false},
    };
    for (const auto &c : cases) {
        QQuickItem *file = menuTitle(0);
        QTest::mouseMove(m_window, centerOf(file));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centerOf(file));
        ASSERT_TRUE(test::processEventsUntil([&] { return isOpen(menu(0)); })) << c.how;
        // Forty pixels below the middle of the title, which is past the bar and over the open
        // menu.
        if (!c.pointerStaysOnTitle)
            QTest::mouseMove(m_window, centerOf(file) + QPoint(0, 40));
        QTest::keyClick(m_window, Qt::Key_Escape);
        ASSERT_TRUE(test::processEventsUntil([&] { return isClosed(menu(0)); })) << c.how;

        // The pointer goes away, then passes over the next title.
        QTest::mouseMove(m_window, QPoint(600, 400));
        // Settling is needed here because "not lit" and "still closed" are absences: there is no
        // change to wait for.
        settle();
        EXPECT_FALSE(file->property("lit").toBool()) << c.how;
        // With a menu open, hovering the next title would open that one. If it stays closed, the
        // bar has really left its open state after Escape.
        QTest::mouseMove(m_window, centerOf(menuTitle(1)));
        settle();
        EXPECT_TRUE(isClosed(menu(1))) << c.how << ": a menu opened on hovering alone";
        QTest::mouseMove(m_window, QPoint(600, 400));
        settle();
        // Leaving the second title must clear its highlight too, not just that of the title that
        // was clicked.
        EXPECT_FALSE(menuTitle(1)->property("lit").toBool()) << c.how;
    }
}

TEST_F(MainWindowTest, AnOpenMenuFollowsThePointerAndItsTitleClosesIt)
{
    QTest::mouseMove(m_window, centerOf(menuTitle(0)));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centerOf(menuTitle(0)));
    ASSERT_TRUE(test::processEventsUntil([&] { return isOpen(menu(0)); }));
    // An open menu follows the pointer along the bar.
    QTest::mouseMove(m_window, centerOf(menuTitle(1)));
    ASSERT_TRUE(test::processEventsUntil([&] { return isOpen(menu(1)); }));
    // Only one of the two menus may be up: once the second has fully opened, the first must
    // already be gone.
    EXPECT_TRUE(isClosed(menu(0)));

    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centerOf(menuTitle(1)));
    ASSERT_TRUE(test::processEventsUntil([&] { return isClosed(menu(1)); }));
    // The menu is checked again after a pause, because a click is a press and a release: one could
    // close the menu and the other open it again a moment later.
    settle();
    EXPECT_TRUE(isClosed(menu(1)));

    // Only the title under the pointer is lit.
    QTest::mouseMove(m_window, centerOf(menuTitle(2)));
    settle();
    EXPECT_TRUE(menuTitle(2)->property("lit").toBool());
    EXPECT_FALSE(menuTitle(1)->property("lit").toBool());
    // With the menu closed, hovering lights the title but opens nothing.
    EXPECT_TRUE(isClosed(menu(2)));
}

TEST_F(MainWindowTest, EscapeAndCtrlWCloseTheSettingsWindow)
{
    QQuickWindow *settings = settingsWindow();
    ASSERT_TRUE(settings);
    // Kept as key and modifiers together and taken apart again for keyClick, so that Escape
    // without a modifier and Ctrl+W go through the same loop.
    const QKeyCombination closingKeys[] = {QKeyCombination(Qt::Key_Escape),
                                           QKeyCombination(Qt::ControlModifier, Qt::Key_W)};
    for (const QKeyCombination keys : closingKeys) {
        // Opened anew in each round, since the key of the round before has hidden the window.
        openSettings();
        QTest::keyClick(settings, keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(test::processEventsUntil([&] { return !settings->isVisible(); })) << keys.toCombined();
    }
}

// Typed as a user types: the address, Tab, the key, then the way the user
// leaves the key. Each way keeps both; the field never shows dots of a key
// that is not kept. Closed with Escape, the keyboard is back in the main
// window, whose shortcuts work again at once.
TEST_F(MainWindowTest, AKeyTypedIsKeptHoweverTheFieldIsLeft)
{
    QQuickWindow *settings = settingsWindow();
    ASSERT_TRUE(settings);
    // The last four characters matter below: they are the part of a kept key that the field goes
    // on showing.
    const QString key = QStringLiteral("v2|0a1b2c3d|openopenopen1234");
    struct Case
    {
        const char *how;
        Qt::Key leaving;
        bool windowCloses;
    } cases[] = {
        {"Tab", Qt::Key_Tab, false},
        {"Enter", Qt::Key_Return, false},
        {"Escape", Qt::Key_Escape, true},
    };
    for (const Case &c : cases) {
        // Overwrites the key kept by the round before. Without this the check below would pass on
        // the old value even if this way of leaving the field kept nothing.
        test::runTask(services().secrets().store(QStringLiteral("OpenAI"), QString()));
        openSettings();
        QQuickItem *modelsTab = qobject_cast<QQuickItem *>(findNamed(settings, "modelsTabButton"));
        QQuickItem *urlField = qobject_cast<QQuickItem *>(findNamed(settings, "urlField0"));
        QQuickItem *keyField = qobject_cast<QQuickItem *>(findNamed(settings, "keyField0"));
        ASSERT_TRUE(modelsTab && urlField && keyField);
        // The fields are on the Models tab, so it has to be chosen before they can be clicked.
        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, centerOf(modelsTab));
        settle();
        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, centerOf(urlField));
        ASSERT_TRUE(test::processEventsUntil([&] { return urlField->hasActiveFocus(); })) << c.how;
        // Selects the address already in the field, so that typing replaces it instead of adding
        // to it.
        QTest::keyClick(settings, Qt::Key_A, Qt::ControlModifier);
        typeKeys(settings, QStringLiteral("https://proxy.example/5eed1234"));
        QTest::keyClick(settings, Qt::Key_Tab);
        // Checked without waiting: Tab moves the focus while the key event is being handled, and
        // the key typed next must not land in the address field.
        ASSERT_TRUE(keyField->hasActiveFocus()) << c.how;
        typeKeys(settings, key);
        QTest::keyClick(settings, c.leaving);

        // Waited for, as the key may be stored after the key event has returned. Until a value is
        // there, the comparison with an empty optional is simply false.
        EXPECT_TRUE(test::processEventsUntil([&] {
            return services().secrets().value(QStringLiteral("OpenAI")) == key;
        })) << c.how
            << ": the key typed was not kept";
        // Read from the configuration file itself, so this shows that the address reached the
        // disk. The section is "openai" in lower case, while the secret is stored under "OpenAI".
        EXPECT_EQ(OwnerOnlyIniFile(ProviderSettings::defaultConfigFilePath())
                      .read()
                      .value(QStringLiteral("openai"))
                      .value(QStringLiteral("url")),
                  QStringLiteral("https://proxy.example/5eed1234"))
            << c.how << ": the address typed was not kept";
        // Once kept, the key leaves the field, and the placeholder stands for it with four dots
        // and its last four characters: a key ending in 1234 shows as "••••1234".
        EXPECT_TRUE(keyField->property("text").toString().isEmpty()) << c.how;
        EXPECT_EQ(keyField->property("placeholderText").toString(), QStringLiteral("••••1234")) << c.how;
        if (c.windowCloses) {
            ASSERT_TRUE(test::processEventsUntil([&] { return !settings->isVisible(); }));
            EXPECT_TRUE(test::processEventsUntil([&] { return m_window->isActive(); }))
                << "the keyboard stays nowhere after Escape";
            // openSettings() is not used here: it activates the main window itself and would hide
            // a keyboard that had not come back.
            QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
            EXPECT_TRUE(test::processEventsUntil([&] { return settings->isVisible(); }))
                << "Ctrl+, does nothing after Escape closed the settings";
        }
        // The window is open in all three cases by now, after Escape because the shortcut has just
        // reopened it, so the next round starts from a closed one.
        settings->close();
        settle();
    }
}

// A key of another form is said beside its field at once and not kept; the
// field keeps what was typed so it can be corrected.
TEST_F(MainWindowTest, AKeyOfAnotherFormIsSaidBesideItsFieldAndNotKept)
{
    QQuickWindow *settings = settingsWindow();
    openSettings();
    QQuickItem *modelsTab = qobject_cast<QQuickItem *>(findNamed(settings, "modelsTabButton"));
    // The number in the object name is the provider's row. Row 4 is Groq here, and row 0 in the
    // test above is OpenAI.
    QQuickItem *keyField = qobject_cast<QQuickItem *>(findNamed(settings, "keyField4"));
    QQuickItem *problem = qobject_cast<QQuickItem *>(findNamed(settings, "keyProblem4"));
    ASSERT_TRUE(modelsTab && keyField && problem);
    QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, centerOf(modelsTab));
    settle();
    EXPECT_FALSE(problem->isVisible());
    // The last row may lie below the window's fold: the field is focused as
    // a Tab would reach it.
    keyField->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::processEventsUntil([&] { return keyField->hasActiveFocus(); }));
    typeKeys(settings, QStringLiteral("gsk_0000"));
    // Leaving the field is what has the key judged; the message is checked only after that.
    QTest::keyClick(settings, Qt::Key_Tab);
    settle();

    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->property("text").toString().contains(QStringLiteral("Groq keys have the form")));
    EXPECT_EQ(keyField->property("text").toString(), QStringLiteral("gsk_0000"));
    // The store has no value at all for the provider, and the placeholder is still the plain
    // "Key", not the dots that stand for a kept key.
    EXPECT_FALSE(services().secrets().value(QStringLiteral("Groq")).has_value());
    EXPECT_EQ(keyField->property("placeholderText").toString(), QStringLiteral("Key"));
}

TEST_F(MainWindowTest, EscapeClosesAnAlertOfTheSettingsBeforeTheWindow)
{
    // Sign-out is offered to a signed-in user, so an account is created before the settings are
    // opened.
    test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                  QStringLiteral("Ada"), QString()));
    QQuickWindow *settings = settingsWindow();
    openSettings();
    // The "view" property holds the state object behind the tab. The test sets its flags and reads
    // them back from there.
    QObject *account = findNamed(settings, "accountTab")->property("view").value<QObject *>();
    QObject *alert = findNamed(settings, "signOutDialog");
    ASSERT_TRUE(account && alert);
    // The account reaches the state object through the event loop, so it may not be there as soon
    // as the window is.
    ASSERT_TRUE(test::processEventsUntil([&] { return account->property("hasUser").toBool(); }));

    // The flag opens the dialog without a click on the button, which keeps this test about Escape
    // alone.
    account->setProperty("confirmSignOut", true);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    QTest::keyClick(settings, Qt::Key_Escape);
    // Waits until the alert is entirely gone, so that the second Escape below reaches the window
    // and not an alert still closing.
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    // Closing by key must also clear the flag; left true, it would not change when the user asks
    // to sign out again.
    EXPECT_FALSE(account->property("confirmSignOut").toBool());
    EXPECT_TRUE(settings->isVisible());

    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(test::processEventsUntil([&] { return !settings->isVisible(); }));
}

// Signing out, or deleting the account, by keys in the settings window
// hides the Account form and the button that had the focus: the focus goes
// to the Account tab's button, where it shows and the keyboard goes on from;
// back in the main window, its sign-in screen has the first field.
TEST_F(MainWindowTest, AfterSigningOutTheFocusRestsOnSomethingShown)
{
    // Holds object names and not pointers, so the button and its alert are looked up afresh for
    // each way.
    struct Leaving
    {
        const char *email;
        const char *button;
        const char *alert;
    };
    // Two addresses, because signing out leaves the first account in existence and the second way
    // needs one of its own.
    const Leaving ways[] = {{"ada@example.org", "signOutButton", "signOutDialog"},
                            {"grace@example.org", "deleteAccountButton", "deleteAccountAlert"}};
    QQuickWindow *settings = settingsWindow();
    ASSERT_TRUE(settings);
    for (const Leaving &way : ways) {
        // Adds the button's name to failures inside the loop, including those without a message of
        // their own.
        SCOPED_TRACE(way.button);
        test::runTask(services().auth().createAccount(QString::fromLatin1(way.email), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
        openSettings();
        QObject *account = findNamed(settings, "accountTab")->property("view").value<QObject *>();
        auto *button = qobject_cast<QQuickItem *>(findNamed(settings, way.button));
        QObject *alert = findNamed(settings, way.alert);
        ASSERT_TRUE(account && button && alert);
        ASSERT_TRUE(test::processEventsUntil([&] { return account->property("hasUser").toBool(); }));
        // The last rows may lie below the window's fold: the button is
        // focused as Tab would reach it.
        button->forceActiveFocus(Qt::TabFocusReason);
        // Return presses the focused button, just as a click would, and so opens its alert.
        QTest::keyClick(settings, Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
        // One Tab moves from the button focused when the alert opens to the one that confirms, and
        // Return presses it. That the user is gone afterwards shows it was the right one.
        QTest::keyClick(settings, Qt::Key_Tab);
        QTest::keyClick(settings, Qt::Key_Return);
        ASSERT_TRUE(test::processEventsUntil([&] { return !account->property("hasUser").toBool(); }));
        settle();

        const QQuickItem *focused = settings->activeFocusItem();
        ASSERT_TRUE(focused) << "the focus is nowhere";
        // Compared as a std::string so that a failure prints readable text; the class name helps
        // when the focused item has no object name.
        EXPECT_EQ(focused->objectName().toStdString(), "accountTabButton")
            << focused->metaObject()->className() << " " << focused->objectName().toStdString();
        EXPECT_TRUE(focused->isVisible());
        // visualFocus is true only when the focus was given for a keyboard reason. An item that
        // merely has the focus, without its frame drawn, would fail here.
        EXPECT_TRUE(focused->property("visualFocus").toBool()) << "the focus shows";

        // Settings closed, the main window's sign-in screen has the keyboard.
        QTest::keyClick(settings, Qt::Key_Escape);
        ASSERT_TRUE(test::processEventsUntil([&] { return !settings->isVisible(); }));
        EXPECT_TRUE(test::processEventsUntil([&] {
            // The window may have no focused item while the screens change, so null is tested
            // before the name is read.
            return m_window->activeFocusItem() && m_window->activeFocusItem()->objectName() == "emailField";
        })) << (m_window->activeFocusItem() ? m_window->activeFocusItem()->metaObject()->className() : "nothing");
    }
}

TEST_F(QmlViewTest, TheAlertFollowsTheAccountServiceAndClosesWithOk)
{
    // The account must exist for its password to be wrong. Creating it also signs it in, so it is
    // signed out again before the form is loaded.
    test::runTask(services().authClient().createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    services().authClient().signOut();

    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/signin/AuthView.qml"), 1280, 820);
    ASSERT_TRUE(view.window());
    view.window()->show();
    view.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    QObject *state = view.content()->property("view").value<QObject *>();
    QObject *alert = findNamed(view.content(), "authErrorAlert");
    ASSERT_TRUE(state && alert);
    EXPECT_FALSE(alert->property("opened").toBool());

    // Filled in through the state object and submitted by name; this test is about the alert, not
    // about typing.
    state->setProperty("email", QStringLiteral("ada@example.org"));
    state->setProperty("password", QStringLiteral("wrong-one"));
    QMetaObject::invokeMethod(state, "submit");
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(findNamed(view.content(), "authErrorAlertMessage")->property("text").toString(),
              QStringLiteral("Incorrect password"));

    // "OK" has the focus: Return closes the alert, which clears the flag.
    auto *ok = qobject_cast<QQuickItem *>(findNamed(view.content(), "authErrorAlertCancelButton"));
    ASSERT_TRUE(ok);
    // Without the wait, Return could reach the window before the alert has given its button the
    // focus.
    ASSERT_TRUE(test::processEventsUntil([&] { return ok->hasActiveFocus(); }));
    QTest::keyClick(view.window(), Qt::Key_Return);
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    // The flag belongs to the service and not to the view, so this shows that closing the alert
    // reports back to where the error came from.
    EXPECT_FALSE(services().auth().showError());
}

// What a new user types first lands in "Full name"; signing in starts in "Email".
TEST_F(QmlViewTest, TheCreateAccountFormStartsInFullName)
{
    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/signin/AuthView.qml"), 1280, 820);
    ASSERT_TRUE(view.window());
    view.window()->show();
    view.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    QObject *state = view.content()->property("view").value<QObject *>();
    auto *name = qobject_cast<QQuickItem *>(findNamed(view.content(), "fullNameField"));
    auto *email = qobject_cast<QQuickItem *>(findNamed(view.content(), "emailField"));
    ASSERT_TRUE(state && name && email);
    // The form opens in sign-in mode. Seeing the focus in "Email" first makes its move to "Full
    // name" below a real change.
    ASSERT_TRUE(test::processEventsUntil([&] { return email->hasActiveFocus(); }));

    QMetaObject::invokeMethod(state, "toggleMode");
    ASSERT_TRUE(test::processEventsUntil([&] { return name->hasActiveFocus(); }));
    // Sent to the window and not to the field, so the letters go wherever the focus is. The empty
    // email afterwards shows that none went astray.
    for (const char letter : {'A', 'd', 'a'})
        QTest::keyClick(view.window(), letter);
    EXPECT_EQ(state->property("fullName").toString(), QStringLiteral("Ada"));
    EXPECT_EQ(state->property("email").toString(), QString());

    QMetaObject::invokeMethod(state, "toggleMode");
    EXPECT_TRUE(test::processEventsUntil([&] { return email->hasActiveFocus(); }));
}

TEST_F(QmlViewTest, ClickingALinkNoBrowserCanShowOpensTheAlert)
{
    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/signin/LegalLinks.qml"), 560, 300);
    ASSERT_TRUE(view.window());
    view.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    auto *links = qobject_cast<LegalLinksModel *>(view.content()->property("view").value<QObject *>());
    ASSERT_TRUE(links);
    // Replaces the opener before the click, so no browser is started; false stands for a desktop
    // that could not show the page.
    links->setUrlOpener([](const QUrl &) { return false; });
    auto *link = qobject_cast<QQuickItem *>(findNamed(view.content(), "privacyPolicyLink"));
    QObject *alert = findNamed(view.content(), "legalLinkAlert");
    ASSERT_TRUE(link && alert);
    // The layout has to be finished before the middle of the link is worked out, or the click
    // could miss it.
    settle();

    const QPoint center = link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint();
    QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, center);
    ASSERT_TRUE(test::processEventsUntil([&] { return alert->property("opened").toBool(); }));
    // The message gives the address itself, so the user still has it when no browser opens.
    EXPECT_TRUE(findNamed(view.content(), "legalLinkAlertMessage")
                    ->property("text")
                    .toString()
                    .contains(links->privacyPolicyUrl().toString()));

    // Emits the button's signal by name, so this step depends neither on where the button lies nor
    // on the focus.
    QMetaObject::invokeMethod(findNamed(view.content(), "legalLinkAlertCancelButton"), "clicked");
    ASSERT_TRUE(test::processEventsUntil([&] { return !alert->property("visible").toBool(); }));
    EXPECT_FALSE(links->isAlertPresented());
}

// The links are reached by Tab and opened by Return or Space, as by a click.
TEST_F(QmlViewTest, TheLegalLinksAreReachedAndOpenedByKeys)
{
    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/signin/LegalLinks.qml"), 560, 300);
    ASSERT_TRUE(view.window());
    view.window()->show();
    view.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    auto *links = qobject_cast<LegalLinksModel *>(view.content()->property("view").value<QObject *>());
    ASSERT_TRUE(links);
    QList<QUrl> opened;
    // Returning true reports success, so no alert opens and takes the focus between the two links.
    links->setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    settle();

    // Nothing has been focused before, so the first Tab lands on the first link; the second Tab
    // below goes on to the next.
    QTest::keyClick(view.window(), Qt::Key_Tab);
    EXPECT_EQ(view.window()->activeFocusItem(), findNamed(view.content(), "privacyPolicyLink"));
    QTest::keyClick(view.window(), Qt::Key_Return);
    QTest::keyClick(view.window(), Qt::Key_Tab);
    EXPECT_EQ(view.window()->activeFocusItem(), findNamed(view.content(), "termsOfUseLink"));
    QTest::keyClick(view.window(), Qt::Key_Space);
    // One entry per key press, in the order of the links: Return opened the first and Space the
    // second, and neither opened twice.
    EXPECT_EQ(opened, (QList<QUrl>{links->privacyPolicyUrl(), links->termsOfUseUrl()}));
}

TEST_F(QmlViewTest, TheStartupReportShowsOverTheSignInScreenUntilClosed)
{
    const QString storeFile = environment().paths().storeDatabaseFile();
    {
        // The previous run was signed in; the file was emptied since.
        AuthClient previousRun(storeFile, dataFolder());
        test::runTask(previousRun.createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    }
    // The block above ends the previous run's client before the file is cut to zero bytes. The
    // file still exists, so the report says that it is empty and not that it is missing.
    ASSERT_TRUE(QFile(storeFile).resize(0));

    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/shell/RootView.qml"), 1280, 820);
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
    // Found by its type, as this view's state is looked up among the descendants and not through a
    // "view" property.
    const auto *state = view.content()->findChild<RootViewModel *>();
    ASSERT_TRUE(state);
    // Closing the alert must clear the flag in the state as well as hide the popup.
    EXPECT_FALSE(state->isStartupReportPresented());
}

TEST_F(QmlViewTest, TheDeleteAlertCancelsWithoutDeleting)
{
    test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                  QStringLiteral("Ada"), QString()));
    QQmlEngine engine;
    AppServices::attach(engine, services());
    ViewWindow view(engine, QStringLiteral("qrc:/Quorvel/settings/AccountSettings.qml"), 560, 620);
    ASSERT_TRUE(view.window());
    view.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.window()));
    QObject *state = view.content()->property("view").value<QObject *>();
    // The view must know its user before the delete button is pressed, since the alert is about
    // that account.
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
    // Cancelling has to undo the request and start nothing: the flag is cleared, no deletion is
    // under way, and the account is still signed in.
    EXPECT_FALSE(state->property("confirmDelete").toBool());
    EXPECT_FALSE(state->property("isDeleting").toBool());
    EXPECT_TRUE(services().authClient().currentUser());
}

} // namespace
