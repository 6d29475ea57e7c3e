// The player bar: its state class against an AudioPlayer with a scripted
// platform player, and the QML view offscreen (controls, mouse, keyboard,
// rendering).

#include "QmlViewFixture.h"

#include "app/AssetColors.h"
#include "app/Icons.h"
#include "app/MacPlayerBar.h"
#include "fakes/ScriptedAudioPlayer.h"
#include "platform/system/LogCapture.h"
#include "services/AudioPlayer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

// Joins a MacPlayerBar to a real AudioPlayer whose platform player is scripted, so a test can set
// the position and read back seeks and rate without any sound. Tests of the state use m_bar
// directly; tests of the view call loadBar first. Playing time passes only when a test advances
// clock().
class MacPlayerBarTest : public test::QmlViewFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the player made next runs on the current environment's
        // clock.
        QmlViewFixture::SetUp();
        makePlayer();
    }

    void TearDown() override
    {
        // The bar is a member and outlives the player destroyed on the next line, so it has to let
        // go of it first.
        m_bar.setPlayer(nullptr);
        m_player.reset();
        QmlViewFixture::TearDown();
    }

    // The view reads m_bar through its playback property, so a test can change the state and then
    // look at the QML items. On a failed load this returns null and reports the QML warnings;
    // callers stop there with ASSERT_TRUE.
    QQuickItem *loadBar(QSize size = QSize(900, 48))
    {
        m_view = load("MacPlayerBar.qml", {{"playback", QVariant::fromValue(&m_bar)}}, size);
        EXPECT_NE(m_view, nullptr) << m_warnings.join('\n').toStdString();
        return m_view;
    }

    // The centre of a control of the view, in window coordinates.
    QPoint centreOf(const QString &objectName, double xFraction = 0.5)
    {
        QQuickItem *item = child(objectName);
        return item->mapToScene(QPointF(item->width() * xFraction, item->height() / 2)).toPoint();
    }

    // Events are sent to the window rather than to an item, so that Qt Quick itself decides which
    // control or key handler gets them. Needs a loaded view.
    QQuickWindow *window() { return child("scrubber")->window(); }

    // A new player on the current environment's clock, shown by the bar.
    void makePlayer()
    {
        // Assigning m_player destroys the former player, so the bar is detached before that.
        m_bar.setPlayer(nullptr);
        m_player = std::make_unique<AudioPlayer>(
            [this](const QString &) {
                // Runs when the player asks for a platform player, not when makePlayer is called,
                // and so sees the duration that openFile has set by then.
                auto created = std::make_unique<test::ScriptedAudioPlayer>(m_duration);
                m_platform = created.get();
                return created;
            },
            nullptr);
        m_bar.setPlayer(m_player.get());
    }

    // Loads a file of `duration` seconds into the player.
    void openFile(double duration)
    {
        // Has to be set before setupAudio, because the scripted player takes its duration when it
        // is created.
        m_duration = duration;
        const QString path = documentsFolder() + "/recording.m4a";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // These bytes are no real audio; the length comes from the scripted player.
        file.write("audio");
        file.close();
        m_player->setupAudio(QUrl::fromLocalFile(path), false);
        ASSERT_TRUE(m_player->isReady());
    }

    LogCapture m_log; // the player's set-up lines
    double m_duration = 0;
    std::unique_ptr<AudioPlayer> m_player;
    // Borrowed from m_player, which owns the object. Null until the first openFile, and after
    // makePlayer it must not be used until openFile has run again.
    test::ScriptedAudioPlayer *m_platform = nullptr;
    MacPlayerBar m_bar;
    QQuickItem *m_view = nullptr;
};

TEST_F(MacPlayerBarTest, BeforeTheDurationIsKnownTheScrubberSpansOneSecond)
{
    // A maximum of 1 instead of 0 keeps the slider's range from being empty, while the label still
    // shows a length of zero.
    EXPECT_EQ(m_bar.scrubberMaximum(), 1.0);
    EXPECT_EQ(m_bar.totalText(), "0:00");
    EXPECT_EQ(m_bar.elapsedText(), "0:00");

    openFile(3725);
    EXPECT_EQ(m_bar.scrubberMaximum(), 3725.0);
    // 3725 s = 1 h + 2 min + 5 s; once there are hours, the minutes are padded to two digits.
    EXPECT_EQ(m_bar.totalText(), "1:02:05");
}

TEST_F(MacPlayerBarTest, SkipsMoveFifteenSecondsWithinTheFile)
{
    openFile(100);

    m_player->seek(90);
    // 90 + 15 would be 105, past the end, so the skip stops at 100. Likewise 5 - 15 below stops at
    // 0.
    m_bar.skipForward();
    EXPECT_EQ(m_player->currentTime(), 100);

    m_player->seek(5);
    m_bar.skipBack();
    EXPECT_EQ(m_player->currentTime(), 0);

    m_bar.skipForward();
    m_bar.skipForward();
    // The second skip starts from where the first one arrived, with no clock step in between: 0 +
    // 15 + 15.
    EXPECT_EQ(m_player->currentTime(), 30);
    EXPECT_EQ(m_platform->position, 30);
}

TEST_F(MacPlayerBarTest, DragFollowsTheScrubberAndSeeksOnceWhenReleased)
{
    openFile(100);
    m_player->play();
    // Counted after play(), so that only seeks caused by the drag make a difference.
    const int seeksBefore = m_platform->seekCount;

    m_bar.beginScrub();
    m_bar.scrub(30);
    m_bar.scrub(42);
    m_platform->position = 7; // progress keeps arriving while dragging
    // Lets the player pick up the platform's position. Its time becomes 7 while the bar goes on
    // showing the dragged 42, so progress does not pull the handle away from the user.
    clock().advance(100ms);
    EXPECT_EQ(m_player->currentTime(), 7);
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_EQ(m_bar.elapsedText(), "0:42");
    EXPECT_EQ(m_platform->seekCount, seeksBefore);

    m_bar.endScrub();

    EXPECT_FALSE(m_bar.isScrubbing());
    // Of the values 30 and 42 only the last one is sent, in a single seek, and playback goes on.
    EXPECT_EQ(m_platform->seekCount, seeksBefore + 1);
    EXPECT_EQ(m_platform->position, 42);
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_TRUE(m_player->isPlaying());
}

TEST_F(MacPlayerBarTest, ValueWrittenWithoutADragIsNeitherShownNorSent)
{
    openFile(100);
    m_player->seek(12);
    const int seeks = m_platform->seekCount;

    // Without beginScrub the value is stored but no drag is under way: the bar keeps showing the
    // player's 12, and endScrub has nothing to send.
    m_bar.scrub(50);
    m_bar.endScrub();

    EXPECT_EQ(m_bar.scrubValue(), 50);
    EXPECT_EQ(m_bar.shownPosition(), 12);
    EXPECT_EQ(m_platform->seekCount, seeks);
}

TEST_F(MacPlayerBarTest, ChosenRateGoesToThePlatformPlayer)
{
    EXPECT_EQ(m_bar.rateLabel(), "1×");
    // The argument is an index into rateTitles(), counted from zero, so 3 stands for 1.5×.
    m_bar.chooseRate(3); // no platform player yet: only the label changes
    EXPECT_EQ(m_bar.rateLabel(), "1.5×");

    openFile(100);
    m_bar.chooseRate(4);

    EXPECT_EQ(m_bar.rateLabel(), "2×");
    EXPECT_TRUE(m_platform->isRateEnabled());
    EXPECT_EQ(m_platform->rate(), 2.0f);
    // There are five rates, with indexes 0 to 4; an index outside them leaves the rate as it was.
    m_bar.chooseRate(7);
    EXPECT_EQ(m_platform->rate(), 2.0f);
}

TEST_F(MacPlayerBarTest, RateTitlesFollowTheUsersNumberFormat)
{
    EXPECT_EQ(m_bar.rateTitles(), QStringList({"0.75×", "1×", "1.25×", "1.5×", "2×"}));

    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = m_bar.rateTitles();
    // The default locale belongs to the whole process, so it is put back at once; otherwise later
    // tests would format numbers the German way.
    QLocale::setDefault(previous);

    EXPECT_EQ(german, QStringList({"0,75×", "1×", "1,25×", "1,5×", "2×"}));
}

TEST_F(MacPlayerBarTest, EveryBarSymbolHasABundledPicture)
{
    for (const char *symbol : {"gobackward.15", "goforward.15", "play.circle.fill", "pause.circle.fill"}) {
        const QUrl url = Icons::source(symbol);
        ASSERT_FALSE(url.isEmpty()) << symbol;
        // QFile names a bundled resource by a colon and its path, where the URL has the qrc
        // scheme, so the name is put together from the URL's path.
        EXPECT_TRUE(QFile::exists(":" + url.path())) << symbol;
    }
}

TEST_F(MacPlayerBarTest, ViewShowsThePlayersStateWithoutAnyQmlWarning)
{
    openFile(3725);
    m_player->seek(61);
    ASSERT_TRUE(loadBar());

    EXPECT_EQ(child("elapsedLabel")->property("text").toString(), "1:01");
    EXPECT_EQ(child("totalLabel")->property("text").toString(), "1:02:05");
    EXPECT_EQ(child("scrubber")->property("to").toDouble(), 3725.0);
    EXPECT_EQ(child("scrubber")->property("value").toDouble(), 61.0);
    EXPECT_EQ(child("rateButton")->property("text").toString(), "1×");
    const auto iconSource = [&] {
        // icon.source is a property within a group, which QObject::property cannot reach by its
        // dotted name; QQmlProperty can.
        return QQmlProperty::read(child("playPauseButton"), "icon.source").toUrl();
    };
    EXPECT_EQ(iconSource(), Icons::source("play.circle.fill"));

    m_player->play();
    settle(50);
    EXPECT_EQ(iconSource(), Icons::source("pause.circle.fill"));
    // A QML binding that fails only logs a warning and the view still loads, so the warnings have
    // to be checked on their own.
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(MacPlayerBarTest, DraggingTheScrubberSeeksOnceWhereItIsReleased)
{
    openFile(100);
    ASSERT_TRUE(loadBar());
    const int seeks = m_platform->seekCount;

    QTest::mousePress(window(), Qt::LeftButton, {}, centreOf("scrubber", 0.2));
    QTest::mouseMove(window(), centreOf("scrubber", 0.5));
    QTest::mouseMove(window(), centreOf("scrubber", 0.75));
    settle(50);
    EXPECT_TRUE(m_bar.isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeks);
    const double dragged = m_bar.scrubValue();
    // The handle's travel need not match the item's full width, so 75% of the width is only about
    // 75 of the 100 seconds.
    EXPECT_NEAR(dragged, 75, 5);
    EXPECT_EQ(child("elapsedLabel")->property("text").toString(), m_bar.elapsedText());

    QTest::mouseRelease(window(), Qt::LeftButton, {}, centreOf("scrubber", 0.75));
    settle(50);

    EXPECT_FALSE(m_bar.isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeks + 1);
    // The seek must go to exactly the value shown during the drag, without the tolerance allowed
    // above.
    EXPECT_EQ(m_platform->position, dragged);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(MacPlayerBarTest, SpaceKeyPlaysAndPausesButIsTypedIntoATextField)
{
    openFile(100);
    // Taller than the bar's usual 48, which leaves room for the text field placed at y 60.
    QQuickItem *view = loadBar(QSize(900, 120));
    ASSERT_TRUE(view);
    // Key events follow the focus, which needs an active window.
    window()->requestActivate();
    settle(50);

    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(m_bar.playPauseSymbol(), "pause.circle.fill");
    m_platform->position = 33;
    // The player has to notice position 33 before the pause; the last check shows that playing
    // goes on from there and not from the start.
    clock().advance(100ms);
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(m_bar.playPauseSymbol(), "play.circle.fill");
    QTest::keyClick(window(), Qt::Key_Space);
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(m_platform->position, 33) << "resumes where it paused";

    QQmlComponent fieldComponent(qmlEngine(view));
    fieldComponent.setData("import QtQuick.Controls\nTextField { y: 60; width: 200 }", {});
    auto *field = qobject_cast<QQuickItem *>(fieldComponent.create());
    ASSERT_TRUE(field);
    // The QObject parent ties the field's lifetime to the view, while the parent item puts it into
    // the scene. Setting one does not set the other.
    field->setParent(view);
    field->setParentItem(view);
    field->forceActiveFocus();
    settle(50);
    QTest::keyClick(window(), Qt::Key_Space);

    // Still playing, with one space in the field: the focused field took the key, and the bar's
    // shortcut did not act on it.
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_EQ(field->property("text").toString(), " ");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(MacPlayerBarTest, ButtonsSkipAndTheRateMenuSetsThePlatformRate)
{
    openFile(100);
    // The extra height gives the rate menu room to open inside the window.
    ASSERT_TRUE(loadBar(QSize(900, 300)));
    m_player->seek(50);

    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("forwardButton"));
    EXPECT_EQ(m_player->currentTime(), 65);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("backButton"));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("backButton"));
    // 50 + 15 = 65 after the forward click, then two clicks back: 65 - 30 = 35.
    EXPECT_EQ(m_player->currentTime(), 35);
    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("playPauseButton"));
    EXPECT_TRUE(m_player->isPlaying());

    QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("rateButton"));
    settle(50);
    // A Qt Quick Controls menu is a popup and not an item, so it is looked up as a plain QObject.
    auto *menu = m_view->findChild<QObject *>("rateMenu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->property("count").toInt(), 5);
    QQuickItem *item = nullptr;
    // Called by name, because the menu's C++ class is not part of Qt's public interface. Index 3
    // is the fourth entry, 1.5×.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, 3));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->property("text").toString(), "1.5×");
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    settle(50);

    EXPECT_EQ(child("rateButton")->property("text").toString(), "1.5×");
    EXPECT_TRUE(m_platform->isRateEnabled());
    EXPECT_EQ(m_platform->rate(), 1.5f);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

namespace {

// setColor without a colour group sets the role for active, inactive and disabled controls alike.
// Roles not named here keep their default colours.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2a, 0x2b, 0x2f));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1f, 0x22));
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x27, 0x2b));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Button, QColor(0x35, 0x36, 0x3b));
    palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    palette.setColor(QPalette::Mid, QColor(0x44, 0x45, 0x4a));
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9b, 0xa1));
    palette.setColor(QPalette::ToolTipBase, QColor(0x35, 0x36, 0x3b));
    palette.setColor(QPalette::ToolTipText, QColor(0xe8, 0xe8, 0xea));
    return palette;
}

} // namespace

// One process per palette: Qt Quick Controls take the application palette
// when they are first loaded, as the application sets it at start.
class MacPlayerBarRenderTest : public MacPlayerBarTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // Has to come before any control is loaded, and so before the base's SetUp and the test
        // body.
        if (GetParam())
            QGuiApplication::setPalette(darkPalette());
        MacPlayerBarTest::SetUp();
    }
    void TearDown() override
    {
        MacPlayerBarTest::TearDown();
        // A default palette drops the dark colours and returns the application to the platform's
        // own.
        QGuiApplication::setPalette(QPalette());
    }
};

TEST_P(MacPlayerBarRenderTest, RendersInBothEditions)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures (docs/screenshots).
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    const bool dark = GetParam();
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        // restartAs changes the environment, and the player made in SetUp still runs on the former
        // one's clock. The new player has no file yet, so one is opened again as well.
        makePlayer();
        openFile(1754);
        m_player->seek(754);
        m_player->play();
        m_bar.chooseRate(2);
        ASSERT_TRUE(loadBar(QSize(760, 48)));
        settle(100);
        const QImage image = render();

        // The play/pause symbol is drawn in the edition's accent colour.
        const QColor accent = AssetColors::named("AccentColor");
        const QRect button =
            child("playPauseButton")->mapRectToScene(child("playPauseButton")->boundingRect()).toRect();
        // Only exact matches count. Smoothed edge pixels are blends of two colours and are missed,
        // so the check asks for a minimum and not for a fixed number.
        int accentPixels = 0;
        for (int y = button.top(); y < button.bottom(); ++y) {
            for (int x = button.left(); x < button.right(); ++x)
                accentPixels += image.pixelColor(x, y) == accent;
        }
        const QString name = QStringLiteral("player-bar") + (edition == AppInfo::Edition::Lecture ? "-lectorix" : "")
                             + (dark ? "-dark" : "");
        EXPECT_GT(accentPixels, 200) << name.toStdString();
        // 754 s = 12 × 60 + 34, and rate index 2 is 1.25×.
        EXPECT_EQ(child("elapsedLabel")->property("text").toString(), "12:34");
        EXPECT_EQ(child("rateButton")->property("text").toString(), "1.25×");
        if (!keep.isEmpty())
            image.save(QDir(keep).filePath(name + ".png"));
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

// The naming function replaces the numbers 0 and 1 with Light and Dark, so that a filter can pick
// one palette and run it in a process of its own.
INSTANTIATE_TEST_SUITE_P(Palettes, MacPlayerBarRenderTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Dark" : "Light"; });
