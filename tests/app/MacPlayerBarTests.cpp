#include "app/MacPlayerBar.h"
#include "fakes/ScriptedAudioPlayer.h"
#include "platform/system/LogCapture.h"
#include "services/AudioPlayer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

class MacPlayerBarTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        m_player = std::make_unique<AudioPlayer>(
            [this](const QString &) {
                auto created = std::make_unique<test::ScriptedAudioPlayer>(m_duration);
                m_platform = created.get();
                return created;
            },
            nullptr);
        m_bar.setPlayer(m_player.get());
    }

    void TearDown() override
    {
        m_bar.setPlayer(nullptr);
        m_player.reset();
        TestEnvironment::TearDown();
    }

    // Loads a file of `duration` seconds into the player.
    void load(double duration)
    {
        m_duration = duration;
        const QString path = documentsFolder() + "/recording.m4a";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("audio");
        file.close();
        m_player->setupAudio(QUrl::fromLocalFile(path), false);
        ASSERT_TRUE(m_player->isReady());
    }

    LogCapture m_log; // the player's set-up lines
    double m_duration = 0;
    std::unique_ptr<AudioPlayer> m_player;
    test::ScriptedAudioPlayer *m_platform = nullptr;
    MacPlayerBar m_bar;
};

TEST_F(MacPlayerBarTest, BeforeTheDurationIsKnownTheScrubberSpansOneSecond)
{
    EXPECT_EQ(m_bar.scrubberMaximum(), 1.0);
    EXPECT_EQ(m_bar.totalText(), "0:00");
    EXPECT_EQ(m_bar.elapsedText(), "0:00");

    load(3725);
    EXPECT_EQ(m_bar.scrubberMaximum(), 3725.0);
    EXPECT_EQ(m_bar.totalText(), "1:02:05");
}

TEST_F(MacPlayerBarTest, SkipsMoveFifteenSecondsWithinTheFile)
{
    load(100);

    m_player->seek(90);
    m_bar.skipForward();
    EXPECT_EQ(m_player->currentTime(), 100);

    m_player->seek(5);
    m_bar.skipBack();
    EXPECT_EQ(m_player->currentTime(), 0);

    m_bar.skipForward();
    m_bar.skipForward();
    EXPECT_EQ(m_player->currentTime(), 30);
    EXPECT_EQ(m_platform->position, 30);
}

TEST_F(MacPlayerBarTest, DragFollowsTheScrubberAndSeeksOnceWhenReleased)
{
    load(100);
    m_player->play();
    const int seeksBefore = m_platform->seekCount;

    m_bar.beginScrub();
    m_bar.scrub(30);
    m_bar.scrub(42);
    m_platform->position = 7; // progress keeps arriving while dragging
    clock().advance(100ms);
    EXPECT_EQ(m_player->currentTime(), 7);
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_EQ(m_bar.elapsedText(), "0:42");
    EXPECT_EQ(m_platform->seekCount, seeksBefore);

    m_bar.endScrub();

    EXPECT_FALSE(m_bar.isScrubbing());
    EXPECT_EQ(m_platform->seekCount, seeksBefore + 1);
    EXPECT_EQ(m_platform->position, 42);
    EXPECT_EQ(m_bar.shownPosition(), 42);
    EXPECT_TRUE(m_player->isPlaying());
}

TEST_F(MacPlayerBarTest, ValueWrittenWithoutADragIsNeitherShownNorSent)
{
    load(100);
    m_player->seek(12);
    const int seeks = m_platform->seekCount;

    m_bar.scrub(50);
    m_bar.endScrub();

    EXPECT_EQ(m_bar.scrubValue(), 50);
    EXPECT_EQ(m_bar.shownPosition(), 12);
    EXPECT_EQ(m_platform->seekCount, seeks);
}

TEST_F(MacPlayerBarTest, SpacePausesAndResumesUnlessATextFieldHasFocus)
{
    load(100);
    QQmlEngine engine;
    QQmlComponent textField(&engine);
    textField.setData("import QtQuick.Controls\nTextField {}", {});
    std::unique_ptr<QObject> field(textField.create());
    ASSERT_TRUE(field);

    EXPECT_TRUE(m_bar.handleSpaceKey(nullptr));
    EXPECT_TRUE(m_bar.isPlaying());
    EXPECT_EQ(m_bar.playPauseSymbol(), "pause.circle.fill");
    m_platform->position = 33;
    clock().advance(100ms);

    EXPECT_FALSE(m_bar.handleSpaceKey(field.get()));
    EXPECT_TRUE(m_bar.isPlaying());

    EXPECT_TRUE(m_bar.handleSpaceKey(nullptr));
    EXPECT_FALSE(m_bar.isPlaying());
    EXPECT_EQ(m_bar.playPauseSymbol(), "play.circle.fill");
    EXPECT_TRUE(m_bar.handleSpaceKey(nullptr));
    EXPECT_TRUE(m_bar.isPlaying());
    EXPECT_EQ(m_platform->position, 33);
}

TEST_F(MacPlayerBarTest, ChosenRateGoesToThePlatformPlayer)
{
    EXPECT_EQ(m_bar.rateLabel(), "1×");
    m_bar.chooseRate(3); // no platform player yet: only the label changes
    EXPECT_EQ(m_bar.rateLabel(), "1.5×");

    load(100);
    m_bar.chooseRate(4);

    EXPECT_EQ(m_bar.rateLabel(), "2×");
    EXPECT_TRUE(m_platform->isRateEnabled());
    EXPECT_EQ(m_platform->rate(), 2.0f);
    m_bar.chooseRate(7);
    EXPECT_EQ(m_platform->rate(), 2.0f);
}

TEST_F(MacPlayerBarTest, RateTitlesFollowTheUsersNumberFormat)
{
    EXPECT_EQ(m_bar.rateTitles(), QStringList({"0.75×", "1×", "1.25×", "1.5×", "2×"}));

    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList german = m_bar.rateTitles();
    QLocale::setDefault(previous);

    EXPECT_EQ(german, QStringList({"0,75×", "1×", "1,25×", "1,5×", "2×"}));
}
