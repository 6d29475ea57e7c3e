// The player bar: its state class against an AudioPlayer with a scripted
// platform player, and the QML view offscreen (controls, mouse, keyboard,
// rendering).

#include "QtWarningCollector.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "app/recording/PlayerBarModel.h"
#include "app/shell/AppTheme.h"
#include "app/shell/AssetColors.h"
#include "app/shell/Icons.h"
#include "app/shell/QmlTypes.h"
#include "app/shell/ViewWindow.h"
#include "fakes/ScriptedAudioPlayer.h"
#include "platform/system/LogCapture.h"
#include "services/AudioPlayer.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace quorvel;
using namespace std::chrono_literals;

// Exercises the player bar on two levels that share one AudioPlayer. The state tests call m_bar
// directly, while the view tests load PlayerBar.qml into a window and reach that view's own state
// object through viewState(). Under the player sits a ScriptedAudioPlayer, which a test moves by
// hand and reads back for position, rate and number of seeks. A test normally opens a file first,
// since that creates the scripted player m_platform points to, and then loads the view. QML
// warnings are gathered during the whole test and fail it in TearDown.
class PlayerBarModelTest : public test::WithServices<AppServices>
{
protected:
    // Done once, before the first engine exists: Qt Quick Controls takes its style when its QML is
    // first loaded and ignores later changes.
    static void SetUpTestSuite()
    {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        registerQmlTypes();
    }

    void SetUp() override
    {
        // The services come first, because makePlayer() takes the notification centre from them.
        WithServices::SetUp();
        m_collector.emplace(test::QtWarningCollector::Scope::qml, m_warnings);
        makePlayer();
    }

    // The order follows who points to whom: the view holds the player and lives on the engine, and
    // m_bar holds the player too, so these let go before the player is destroyed. The collector
    // goes after them, so that a warning raised while the view is torn down still reaches
    // m_warnings before the check.
    void TearDown() override
    {
        m_view.reset();
        m_engine.reset();
        m_bar.setPlayer(nullptr);
        m_player.reset();
        m_collector.reset();
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
        WithServices::TearDown();
    }

    // The bar alone in an application window, as the recording window holds
    // it, showing the test's player.
    QQuickItem *loadBar(QSize size = QSize(900, 48))
    {
        // A view from an earlier call must go before the assignment below destroys the engine it
        // was built on.
        m_view.reset();
        m_engine = std::make_unique<QQmlEngine>();
        AppServices::attach(*m_engine, services());
        QString errors;
        m_view = std::make_unique<ViewWindow>(*m_engine, QStringLiteral("qrc:/Quorvel/recording/PlayerBar.qml"),
                                              size.width(), size.height(), &errors);
        // A view that fails to load has no window. The failure is recorded here and null returned,
        // so that callers stop with ASSERT_TRUE(loadBar()).
        if (!m_view->window()) {
            ADD_FAILURE() << errors.toStdString();
            return nullptr;
        }
        // The player arrives after the QML has been built, so the bar's bindings must also hold
        // for a moment without one.
        m_view->content()->setProperty("player", QVariant::fromValue(m_player.get()));
        m_view->window()->show();
        settle(50);
        return m_view->content();
    }

    // The state object of the loaded view.
    PlayerBarModel &viewState()
    {
        // Needs a loaded view. The object belongs to the QML and is not m_bar, though both follow
        // the same player; a scrub begun in one is not seen in the other.
        return *qobject_cast<PlayerBarModel *>(m_view->content()->property("playback").value<QObject *>());
    }

    // Searches by QObject parentage and returns null for an unknown name, so the names used in the
    // tests have to match the objectName values in the QML.
    QQuickItem *child(const QString &objectName) const
    {
        return m_view->content()->findChild<QQuickItem *>(objectName);
    }

    QQuickWindow *window() const { return m_view->window(); }

    // The centre of a control of the view, in window coordinates.
    QPoint centreOf(const QString &objectName, double xFraction = 0.5) const
    {
        // On the scrubber the fraction roughly stands for time: 0.75 of its width is about 75 s in
        // a 100 s file.
        QQuickItem *item = child(objectName);
        return item->mapToScene(QPointF(item->width() * xFraction, item->height() / 2)).toPoint();
    }

    // Lets bindings and popups settle (real time, at most `ms`).
    static void settle(int ms)
    {
        QDeadlineTimer deadline(ms);
        // The largest int as the limit leaves the deadline as the one thing that ends the wait.
        test::processEventsUntil([&] { return deadline.hasExpired(); }, std::numeric_limits<int>::max());
    }

    // A new player on the current environment's clock, shown by the bar.
    void makePlayer()
    {
        // The assignment to m_player further down destroys the old player, so the bar must stop
        // pointing to it first.
        m_bar.setPlayer(nullptr);
        AudioPlayer::PlayerFactory factory;
        // Reads m_duration when the file is probed, not when the factory is made. That is why
        // openFile() can choose the length after the player exists.
        factory.probe = [this](const QString &) { return m_duration; };
        factory.create = [this](const QString &, double duration) -> std::unique_ptr<PlatformAudioPlayer> {
            auto created = std::make_unique<test::ScriptedAudioPlayer>(duration);
            // The AudioPlayer owns the scripted player; this pointer just watches it. It is set
            // when a file is opened, so after makePlayer() it must not be used until openFile()
            // has run again.
            m_platform = created.get();
            return created;
        };
        m_player = std::make_unique<AudioPlayer>(services().notifications(), factory, nullptr);
        m_bar.setPlayer(m_player.get());
    }

    // Loads a file of `duration` seconds into the player.
    void openFile(double duration)
    {
        // Set before setupAudio(), since the probe reads it from another thread. The file's five
        // bytes are never decoded here: it merely has to exist, and its length is whatever this
        // says. The assertion at the end leaves this helper alone, not the calling test.
        m_duration = duration;
        const QString path = documentsFolder() + "/recording.m4a";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("audio");
        file.close();
        m_player->setupAudio(QUrl::fromLocalFile(path), false);
        // The file is probed on the thread pool.
        ASSERT_TRUE(test::processEventsUntil([this] { return m_player->isReady(); }));
    }

    LogCapture m_log; // the player's set-up lines
    QStringList m_warnings;
    // Seconds that the probe reports for any path.
    double m_duration = 0;
    std::unique_ptr<AudioPlayer> m_player;
    test::ScriptedAudioPlayer *m_platform = nullptr;
    // Used without any QML; the loaded view brings a state object of its own.
    PlayerBarModel m_bar;
    // Declared before m_view, so that even without TearDown() the view would be destroyed before
    // its engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ViewWindow> m_view;

private:
    // Optional, so that collecting starts in SetUp() and stops at a chosen point of TearDown()
    // instead of lasting as long as the fixture.
    std::optional<test::QtWarningCollector> m_collector;
};

TEST_F(PlayerBarModelTest, BeforeTheDurationIsKnownTheScrubberSpansOneSecond)
{
    // A maximum of 1 rather than 0 keeps the scrubber's range from being empty while no length is
    // known.
    EXPECT_EQ(m_bar.scrubberMaximum(), 1.0);
    EXPECT_EQ(m_bar.totalText(), "0:00");
    EXPECT_EQ(m_bar.elapsedText(), "0:00");

    openFile(3725);
    EXPECT_EQ(m_bar.scrubberMaximum(), 3725.0);
    // 3725 s is 1 × 3600 + 2 × 60 + 5. The hours appear once there are any, and the minutes are
    // then padded to two digits.
    EXPECT_EQ(m_bar.totalText(), "1:02:05");
}

TEST_F(PlayerBarModelTest, SkipsMoveFifteenSecondsWithinTheFile)
{
    openFile(100);

    // 90 + 15 would be 105, past the end, so the skip stops at 100. Likewise 5 − 15 stops at 0
    // below.
    m_player->seek(90);
    m_bar.skipForward();
    EXPECT_EQ(m_player->currentTime(), 100);

    m_player->seek(5);
    m_bar.skipBack();
    EXPECT_EQ(m_player->currentTime(), 0);

    // Two skips in a row add up, 0 to 15 to 30, without the clock moving: the second starts from
    // the first one's target rather than from the last progress report.
    m_bar.skipForward();
    m_bar.skipForward();
    EXPECT_EQ(m_player->currentTime(), 30);
    EXPECT_EQ(m_platform->position, 30);
}

TEST_F(PlayerBarModelTest, DragFollowsTheScrubberAndSeeksOnceWhenReleased)
{
    openFile(100);
    m_player->play();
    // Counting from here leaves out any seek made while loading or starting.
    const int seeksBefore = m_platform->seekCount;

    m_bar.beginScrub();
    m_bar.scrub(30);
    m_bar.scrub(42);
    m_platform->position = 7; // progress keeps arriving while dragging
    // Lets the player pick up the position 7 from the platform. The player then reports 7 while
    // the bar goes on showing the dragged 42, so progress cannot pull the handle away from the
    // pointer.
    clock().advance(100ms);
    EXPECT_EQ(m_player->currentTime(), 7);
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_EQ(m_bar.elapsedText(), "0:42");
    EXPECT_EQ(m_platform->seekCount, seeksBefore);

    // Sends the last dragged value, 42, in a single seek; the earlier 30 never reaches the
    // platform.
    m_bar.endScrub();

    EXPECT_FALSE(m_bar.isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeksBefore + 1);
    EXPECT_EQ(m_platform->position, 42);
    // No clock time has passed since the release, so the bar must show the new position at once
    // instead of falling back to 7.
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_TRUE(m_player->isPlaying());
}

TEST_F(PlayerBarModelTest, ValueWrittenWithoutADragIsNeitherShownNorSent)
{
    openFile(100);
    m_player->seek(12);
    const int seeks = m_platform->seekCount;

    // Without beginScrub() the value is stored but has no effect: endScrub() finds no drag to
    // finish, and the bar stays at the player's 12.
    m_bar.scrub(50);
    m_bar.endScrub();

    EXPECT_EQ(m_bar.scrubValue(), 50);
    EXPECT_EQ(m_bar.shownPosition(), 12);
    EXPECT_EQ(m_platform->seekCount, seeks);
}

TEST_F(PlayerBarModelTest, ChosenRateGoesToThePlatformPlayer)
{
    EXPECT_EQ(m_bar.rateLabel(), "1×");
    // The argument is an index into the five rates 0.75, 1, 1.25, 1.5 and 2, so 3 means 1.5× and 4
    // below means 2×.
    m_bar.chooseRate(3); // no platform player yet: only the label changes
    EXPECT_EQ(m_bar.rateLabel(), "1.5×");

    openFile(100);
    m_bar.chooseRate(4);

    EXPECT_EQ(m_bar.rateLabel(), "2×");
    EXPECT_TRUE(m_platform->isRateEnabled());
    EXPECT_EQ(m_platform->rate(), 2.0f);
    // Index 7 lies past the last rate and is ignored, leaving the platform at 2.
    m_bar.chooseRate(7);
    EXPECT_EQ(m_platform->rate(), 2.0f);
}

TEST_F(PlayerBarModelTest, RateTitlesFollowTheUsersNumberFormat)
{
    EXPECT_EQ(m_bar.rateTitles(), QStringList({"0.75×", "1×", "1.25×", "1.5×", "2×"}));

    // The default locale is shared by the whole process, so it is put back before the comparison.
    // Calling rateTitles() on the same object under both locales also shows that the titles are
    // not kept from the first call.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = m_bar.rateTitles();
    QLocale::setDefault(previous);

    EXPECT_EQ(german, QStringList({"0,75×", "1×", "1,25×", "1,5×", "2×"}));
}

TEST_F(PlayerBarModelTest, EveryBarSymbolHasABundledPicture)
{
    for (const char *symbol : {"gobackward.15", "goforward.15", "play.circle.fill", "pause.circle.fill"}) {
        const QUrl url = Icons::source(symbol);
        ASSERT_FALSE(url.isEmpty()) << symbol;
        // Turns a resource URL such as qrc:/a/b into the path :/a/b, the form QFile understands.
        EXPECT_TRUE(QFile::exists(":" + url.path())) << symbol;
    }
}

TEST_F(PlayerBarModelTest, ViewShowsThePlayersStateWithoutAnyQmlWarning)
{
    openFile(3725);
    // Seeking before the view loads checks that the bar takes up a state that already exists, not
    // just later changes.
    m_player->seek(61);
    ASSERT_TRUE(loadBar());

    EXPECT_EQ(child("elapsedLabel")->property("text").toString(), "1:01");
    EXPECT_EQ(child("totalLabel")->property("text").toString(), "1:02:05");
    EXPECT_EQ(child("scrubber")->property("to").toDouble(), 3725.0);
    EXPECT_EQ(child("scrubber")->property("value").toDouble(), 61.0);
    EXPECT_EQ(child("rateButton")->property("text").toString(), "1×");
    // icon.source is a grouped property, which QObject::property() cannot read by its dotted name;
    // QQmlProperty can.
    const auto iconSource = [&] { return QQmlProperty::read(child("playPauseButton"), "icon.source").toUrl(); };
    EXPECT_EQ(iconSource(), Icons::source("play.circle.fill"));

    m_player->play();
    settle(50);
    EXPECT_EQ(iconSource(), Icons::source("pause.circle.fill"));
}

TEST_F(PlayerBarModelTest, DraggingTheScrubberSeeksOnceWhereItIsReleased)
{
    openFile(100);
    ASSERT_TRUE(loadBar());
    const int seeks = m_platform->seekCount;

    // Pressed at a fifth and moved in two steps, so that a seek sent on the press or on a move
    // would show in the count before the release.
    QTest::mousePress(window(), Qt::LeftButton, {}, centreOf("scrubber", 0.2));
    QTest::mouseMove(window(), centreOf("scrubber", 0.5));
    QTest::mouseMove(window(), centreOf("scrubber", 0.75));
    settle(50);
    EXPECT_TRUE(viewState().isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeks);
    const double dragged = viewState().scrubValue();
    // The range is wide because the handle's travel need not match the control's full width. The
    // exact value is kept in `dragged` and must be the one sent after the release.
    EXPECT_NEAR(dragged, 75, 5);
    EXPECT_EQ(child("elapsedLabel")->property("text").toString(), viewState().elapsedText());

    // Released where the last move ended, so the release itself does not change the value.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, centreOf("scrubber", 0.75));
    settle(50);

    EXPECT_FALSE(viewState().isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeks + 1);
    EXPECT_EQ(m_platform->position, dragged);
}

TEST_F(PlayerBarModelTest, SpaceKeyPlaysAndPausesButIsTypedIntoATextField)
{
    openFile(100);
    QQuickItem *view = loadBar(QSize(900, 120));
    ASSERT_TRUE(view);
    // Key events and shortcuts need an active window.
    window()->requestActivate();
    settle(50);

    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(viewState().playPauseSymbol(), "pause.circle.fill");
    m_platform->position = 33;
    // Gives the player the chance to take over position 33 before the pause, so that resuming from
    // a stale position would show.
    clock().advance(100ms);
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(viewState().playPauseSymbol(), "play.circle.fill");
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(m_platform->position, 33) << "resumes where it paused";

    QQmlComponent fieldComponent(qmlEngine(view));
    fieldComponent.setData("import QtQuick.Controls\nTextField { y: 60; width: 200 }", {});
    auto *field = qobject_cast<QQuickItem *>(fieldComponent.create());
    ASSERT_TRUE(field);
    // The two parents do different jobs: the QObject parent destroys the field with the view, and
    // the parent item puts it in the scene. At y 60 it lies below the 48 px bar, hence the taller
    // window.
    field->setParent(view);
    field->setParentItem(view);
    field->forceActiveFocus();
    settle(50);
    QTest::keyClick(window(), Qt::Key_Space);

    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(field->property("text").toString(), " ");
}

// A keyboard user's keys on the focused control: Space and Return press a
// button (never the player's Space shortcut as well), the scrubber's arrows
// skip and Home and End go to the ends; Space on the scrubber, which takes
// no Space, plays.
TEST_F(PlayerBarModelTest, KeysActOnTheFocusedControlAndSpacePlaysOnlyWhereNoControlTakesIt)
{
    // The expected state after one key press, starting paused at 50 s of 100: a skip gives 35 or
    // 65, Home and End give 0 and 100, and a key that plays leaves 50.
    struct Case
    {
        const char *control;
        Qt::Key key;
        double position;
        bool playing;
    };
    const Case cases[] = {
        {"backButton", Qt::Key_Space, 35, false},    {"backButton", Qt::Key_Return, 35, false},
        {"forwardButton", Qt::Key_Enter, 65, false}, {"playPauseButton", Qt::Key_Return, 50, true},
        {"scrubber", Qt::Key_Left, 35, false},       {"scrubber", Qt::Key_Right, 65, false},
        {"scrubber", Qt::Key_Home, 0, false},        {"scrubber", Qt::Key_End, 100, false},
        {"scrubber", Qt::Key_Space, 50, true},
    };
    openFile(100);
    ASSERT_TRUE(loadBar(QSize(900, 120)));
    window()->requestActivate();
    settle(50);
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.control) + " " + QKeySequence(test.key).toString().toStdString());
        // Playing carries over from the case before, so it is stopped through m_bar, which
        // controls the same player as the view.
        if (m_player->isPlaying())
            m_bar.togglePlayPause();
        m_player->seek(50);
        QQuickItem *control = child(QString::fromLatin1(test.control));
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->activeFocusOnTab()) << "reached by Tab";
        control->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window(), test.key);
        settle(20);
        EXPECT_EQ(m_player->currentTime(), test.position);
        // Catches a key that acts twice: Space on the back button would also start playing if the
        // shortcut fired with it.
        EXPECT_EQ(m_player->isPlaying(), test.playing);
    }
}

TEST_F(PlayerBarModelTest, ButtonsSkipAndTheRateMenuSetsThePlatformRate)
{
    openFile(100);
    // The menu's entries are clicked in this window's coordinates, so the window is tall enough
    // for the menu to open inside it.
    ASSERT_TRUE(loadBar(QSize(900, 300)));
    m_player->seek(50);

    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("forwardButton"));
    EXPECT_EQ(m_player->currentTime(), 65);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("backButton"));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("backButton"));
    // 50 + 15 − 15 − 15 = 35.
    EXPECT_EQ(m_player->currentTime(), 35);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("playPauseButton"));
    EXPECT_TRUE(m_player->isPlaying());

    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("rateButton"));
    settle(50);
    // A menu is a popup and not a QQuickItem, so child() would not find it.
    auto *menu = m_view->content()->findChild<QObject *>("rateMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->property("count").toInt(), 5);
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, 3));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("text").toString(), "1.5×");
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    settle(50);

    EXPECT_EQ(child("rateButton")->property("text").toString(), "1.5×");
    EXPECT_TRUE(m_platform->isRateEnabled());
    EXPECT_EQ(m_platform->rate(), 1.5f);
}

TEST_F(PlayerBarModelTest, RendersInBothEditionsLightAndDark)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures (docs/screenshots).
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        for (const auto scheme : {AppTheme::Scheme::Light, AppTheme::Scheme::Dark}) {
            // makePlayer() below destroys the player this view still shows, so the view goes
            // first. Edition and theme are then set before the new player and view are made.
            m_view.reset();
            useEdition(edition);
            AppTheme::apply(scheme);
            makePlayer();
            openFile(1754);
            m_player->seek(754);
            m_player->play();
            ASSERT_TRUE(loadBar(QSize(760, 48)));
            // Index 2 is 1.25×, the label expected below.
            viewState().chooseRate(2);
            settle(100);
            const QImage image = window()->grabWindow();

            // The play/pause symbol is drawn in the edition's accent colour.
            const QColor accent = AssetColors::named("AccentColor");
            // Scene coordinates are used directly as image pixels, which holds at a device pixel
            // ratio of 1.
            const QRect button =
                child("playPauseButton")->mapRectToScene(child("playPauseButton")->boundingRect()).toRect();
            int accentPixels = 0;
            for (int y = button.top(); y < button.bottom(); ++y) {
                // The comparison is exact, so blended pixels along the symbol's edges do not
                // count; the threshold of 200 needs solid areas of the accent colour.
                for (int x = button.left(); x < button.right(); ++x)
                    accentPixels += image.pixelColor(x, y) == accent;
            }
            const QString name = QStringLiteral("player-bar")
                + (edition == AppInfo::Edition::Lecture ? "-lectorix" : "")
                + (scheme == AppTheme::Scheme::Dark ? "-dark" : "");
            EXPECT_GT(accentPixels, 200) << name.toStdString();
            // 754 s is 12 × 60 + 34.
            EXPECT_EQ(child("elapsedLabel")->property("text").toString(), "12:34");
            EXPECT_EQ(child("rateButton")->property("text").toString(), "1.25×");
            if (!keep.isEmpty())
                image.save(QDir(keep).filePath(name + ".png"));
        }
    }
    // The theme outlives the test, so later tests get the light one back.
    AppTheme::apply(AppTheme::Scheme::Light);
}
