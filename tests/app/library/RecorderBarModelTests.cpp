// The recorder bar: its state class against a scripted recording manager,
// and the QML view offscreen (faces, level meter geometry, rendering).

#include "QmlViewFixture.h"

#include "app/library/RecorderBarModel.h"
#include "app/shell/AssetColors.h"
#include "app/shell/Icons.h"
#include "models/NotificationNames.h"
#include "platform/system/NotificationCenter.h"
#include "support/RunTask.h"

#include <QDir>

#include <cmath>

using namespace quorvel;
using namespace std::chrono_literals;

// Counts the refreshLibrary notifications posted during a test and keeps the recording id each one
// carried, so a test can check how often the library was told to reload and for which recording.
class RecorderBarModelTest : public test::QmlViewFixture
{
protected:
    void SetUp() override
    {
        QmlViewFixture::SetUp();
        m_refreshObserver = services().notifications().addObserver(
            NotificationNames::refreshLibrary, nullptr, [this](const QVariantMap &userInfo) {
                ++m_refreshes;
                // A refresh without a recording id still adds an entry, an empty string, so the
                // list keeps one entry per refresh, in order.
                m_savedIds << userInfo.value(NotificationNames::savedRecordingIdKey).toString();
            });
    }
    void TearDown() override
    {
        // The observer's lambda holds this fixture's address, so it is removed while services()
        // can still be used and before the counters it writes to are gone.
        services().notifications().removeObserver(m_refreshObserver);
        QmlViewFixture::TearDown();
    }

    int m_refreshes = 0;
    QStringList m_savedIds; // the id each refresh carried
    NotificationCenter::ObserverId m_refreshObserver = 0;
};

TEST_F(RecorderBarModelTest, TheStateFollowsTheStoreAndEveryButtonIsOneCall)
{
    RecorderBarModel bar;
    bar.setServices(&services());
    bar.setManager(&manager());
    int elapsedChanges = 0;
    QObject::connect(&bar, &RecorderBarModel::elapsedTextChanged, [&] { ++elapsedChanges; });
    EXPECT_FALSE(bar.isRecording());
    EXPECT_EQ(bar.elapsedText(), "0:00");

    bar.record();
    clock().advance(65s);
    EXPECT_TRUE(bar.isRecording());
    EXPECT_EQ(bar.elapsedText(), "1:05");
    // The signal comes once per change of the shown text, not once per clock tick: 65 seconds give
    // 65 changes, the last one to 1:05.
    EXPECT_EQ(elapsedChanges, 65);
    EXPECT_EQ(bar.pauseSymbol(), "pause.fill");
    EXPECT_EQ(bar.pauseToolTip(), "Pause");
    EXPECT_EQ(bar.levels().size(), 32);

    bar.togglePause();
    EXPECT_TRUE(bar.isPaused());
    EXPECT_EQ(bar.pauseSymbol(), "play.fill");
    EXPECT_EQ(bar.pauseToolTip(), "Resume");
    bar.togglePause();
    EXPECT_FALSE(bar.isPaused());

    bar.discard();
    // A refresh could arrive late through the event loop. Without this wait the check for zero
    // below could pass too early.
    settle(50);
    EXPECT_FALSE(bar.isRecording());
    EXPECT_EQ(m_refreshes, 0) << "discarding posts nothing";
}

TEST_F(RecorderBarModelTest, StopAndSaveRefreshesTheLibraryOnceWhetherOrNotThereWasARecording)
{
    RecorderBarModel bar;
    bar.setServices(&services());
    bar.setManager(&manager());

    // Nothing is being recorded yet, but the call still posts a refresh. It carries no id, which
    // is the empty first entry expected in m_savedIds at the end.
    bar.stopAndSave();
    EXPECT_EQ(m_refreshes, 1);

    bar.record();
    clock().advance(3s);
    bar.stopAndSave();
    EXPECT_FALSE(bar.isRecording());
    // Saving takes its time on a busy machine: wait for its refresh and the
    // recording it saved, then a moment for any refresh too many.
    ASSERT_TRUE(test::processEventsUntil([&] { return m_refreshes >= 2 && !manager().recordings().isEmpty(); }));
    settle(50);
    EXPECT_EQ(m_refreshes, 2);
    // Has to stop the test on failure, because the next check calls first(), which needs a list
    // that is not empty.
    ASSERT_EQ(manager().recordings().size(), 1);
    EXPECT_EQ(m_savedIds, (QStringList{QString(), manager().recordings().first().id}))
        << "the library is told which recording to select";
}

TEST_F(RecorderBarModelTest, EveryBarSymbolHasABundledPicture)
{
    for (const char *symbol : {"record.circle", "pause.fill", "play.fill", "trash", "stop.circle.fill"}) {
        const QUrl url = Icons::source(symbol);
        ASSERT_FALSE(url.isEmpty()) << symbol;
        // QFile names a bundled resource ":/path" where a URL says "qrc:/path", so the URL's path
        // is put behind a colon to look it up.
        EXPECT_TRUE(QFile::exists(":" + url.path())) << symbol;
    }
    // An unknown name gives an empty URL, which is what lets the first check in the loop catch a
    // missing symbol.
    EXPECT_TRUE(Icons::source("no.such.symbol").isEmpty());
}

TEST_F(RecorderBarModelTest, TheViewSwitchesFacesWithoutAnyQmlWarning)
{
    auto &state = makeState<RecorderBarModel>();
    state.setServices(&services());
    state.setManager(&manager());
    ASSERT_NE(load("library/RecorderBar.qml", {{"recorder", QVariant::fromValue(&state)}}, QSize(900, 56)), nullptr)
        << m_warnings.join('\n').toStdString();
    EXPECT_TRUE(child("idleFace")->isVisible());
    EXPECT_FALSE(child("recordingFace")->isVisible());

    // Recording starts at the manager, not through the bar's own record(), so the faces change
    // only if the state passes on what the manager reports.
    manager().startRecording();
    // The faces fade in real time: on a busy machine a fade may start late, so
    // the checks wait for its end rather than a fixed time.
    EXPECT_TRUE(test::processEventsUntil([&] { return !child("idleFace")->isVisible(); }));
    EXPECT_TRUE(child("recordingFace")->isVisible());
    // The test never advances clock(), so the text stays at 0:00 however long the fade took in
    // real time.
    EXPECT_EQ(child("elapsedTime")->property("text").toString(), "0:00");
    manager().pauseRecording();
    settle(50);
    EXPECT_EQ(child("levelMeter")->property("active").toBool(), false);

    manager().stopRecording();
    // Set between the stop and the next start, so only the second recording fails. A failed start
    // has to bring back the idle face with the reason in its hint.
    script().creationError = "Cannot create the file";
    manager().startRecording();
    EXPECT_TRUE(test::processEventsUntil([&] { return child("idleFace")->isVisible(); }));
    EXPECT_EQ(child("idleHint")->property("text").toString(), "Recording could not start: Cannot create the file");

    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(RecorderBarModelTest, ARecordingThatStoppedPartWaySaysWhyUntilTheNextStart)
{
    auto &state = makeState<RecorderBarModel>();
    state.setServices(&services());
    state.setManager(&manager());
    ASSERT_NE(load("library/RecorderBar.qml", {{"recorder", QVariant::fromValue(&state)}}, QSize(900, 56)), nullptr);

    manager().startRecording();
    settle(50);
    // The failure comes after a successful start, so the hint begins with "Recording stopped" and
    // not with the "could not start" wording of a failed start.
    script().fail("No space left on device");
    ASSERT_TRUE(test::processEventsUntil([&] { return !manager().isRecording(); }));
    EXPECT_TRUE(test::processEventsUntil([&] { return child("idleFace")->isVisible(); }));
    EXPECT_EQ(child("idleHint")->property("text").toString(), "Recording stopped: No space left on device");

    // The new start clears the old reason, and the discard ends it without an error, so the idle
    // hint is back to its usual text.
    manager().startRecording();
    manager().discardRecording();
    settle();
    EXPECT_EQ(child("idleHint")->property("text").toString(), "Ctrl+N to start · drop audio files anywhere to import");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(RecorderBarModelTest, MeterBarsFollowTheWidthAndLevels)
{
    // The 32 bars have 31 gaps of 2 between them, 62 in all. At 400 the row is 398 wide, so a bar
    // gets (398 - 62) / 32 = 10.5. At 100 the same sum gives 1.125, below the minimum of 2, so the
    // row is 32 * 2 + 62 = 126.
    const struct
    {
        int width;
        double barWidth;
        double rowWidth;
    } cases[] = {
        {128, 2, 126},    // 32 bars of the minimum width
        {100, 2, 126},    // narrower: the row runs past the meter's edge
        {400, 10.5, 398}, // wider: the row is 2 narrower than the meter
    };
    // The first four bars are the edge cases: silence, below zero, half and above one. The others
    // share an ordinary level, and bar 5 stands for them in the width check.
    QVariantList levels;
    for (int i = 0; i < 32; ++i)
        levels.append(i == 0 ? 0.0 : i == 1 ? -0.5 : i == 2 ? 0.5 : i == 3 ? 2.0 : 0.25);
    for (const auto &entry : cases) {
        QQuickItem *meter =
            load("library/LevelMeter.qml", {{"levels", levels}, {"active", true}}, QSize(entry.width, 28));
        ASSERT_NE(meter, nullptr) << m_warnings.join('\n').toStdString();
        QList<QQuickItem *> bars;
        for (QQuickItem *item : child("meterBars")->childItems()) {
            // The row can have children that are not bars, such as a Repeater, which is an item
            // itself, so bars are picked by object name.
            if (item->objectName() == "meterBar")
                bars.append(item);
        }
        ASSERT_EQ(bars.size(), 32);
        EXPECT_DOUBLE_EQ(child("meterBars")->width(), entry.rowWidth) << entry.width;
        EXPECT_DOUBLE_EQ(bars[5]->width(), entry.barWidth);
        EXPECT_DOUBLE_EQ(bars[0]->height(), 3) << "silence";
        EXPECT_DOUBLE_EQ(bars[1]->height(), 3) << "a negative level";
        // Heights are the level times the meter's 28, kept between 3 and 28: 0.5 gives 14, 2.0
        // stops at 28, and 0 and -0.5 stay at 3.
        EXPECT_DOUBLE_EQ(bars[2]->height(), 14);
        EXPECT_DOUBLE_EQ(bars[3]->height(), 28) << "a level above 1";
        EXPECT_DOUBLE_EQ(bars[2]->y() + bars[2]->height() / 2, 14) << "centred on the middle line";
        EXPECT_DOUBLE_EQ(bars[0]->x(), 0);
    }

    load("library/LevelMeter.qml", {{"levels", QVariantList()}, {"active", true}}, QSize(128, 28));
    // One child is allowed because a Repeater would remain in the row even with no bars.
    EXPECT_TRUE(child("meterBars")->childItems().size() <= 1) << "an empty list draws no bar";
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(RecorderBarModelTest, RendersBothFacesInBothEditions)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures (docs/screenshots).
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        // Keeps the second edition's pictures from overwriting the first's.
        const QString suffix = edition == AppInfo::Edition::Lecture ? "-lectorix" : "";
        auto &state = makeState<RecorderBarModel>();
        state.setServices(&services());
        state.setManager(&manager());
        ASSERT_NE(load("library/RecorderBar.qml", {{"recorder", QVariant::fromValue(&state)}}, QSize(900, 56)),
                  nullptr);
        const QImage idle = render();

        manager().startRecording();
        // Stops 1.6 seconds short of 754 seconds, which is 12:34. The voice levels are queued only
        // then, so the last 32 steps of 50 ms use them and fill all 32 bars.
        clock().advance(754s - 32 * 50ms);
        // A speaking voice: the level rises and falls.
        for (int tick = 0; tick < 32; ++tick)
            script().powers.push_back(float(-40 + 30 * std::fabs(std::sin(tick * 0.45)) + (tick % 3) * 4));
        clock().advance(32 * 50ms);
        settle();
        const QImage recording = render();

        // The picture is measured in device pixels, so the view's size is multiplied by the
        // screen's ratio before comparing.
        ASSERT_EQ(idle.size(), QSize(900, 56) * idle.devicePixelRatio());
        // The meter's bars are drawn in the edition's accent colour.
        const QColor accent = AssetColors::named("AccentColor");
        const QRectF meter = child("levelMeter")->mapRectToScene(child("levelMeter")->boundingRect());
        int accentPixels = 0;
        // Walks along the meter's middle line. Bars are centred on it, so even the shortest one is
        // crossed.
        for (int x = int(meter.left()); x < int(meter.right()); ++x) {
            if (recording.pixelColor(x, int(meter.center().y())) == accent)
                ++accentPixels;
        }
        // A third is a loose limit that leaves room for gaps and blended bar edges. With the
        // narrowest bars, 64 of the 126 units are bar, about half.
        EXPECT_GT(accentPixels, int(meter.width() / 3)) << suffix.toStdString();
        EXPECT_EQ(child("elapsedTime")->property("text").toString(), "12:34");
        if (!keep.isEmpty()) {
            idle.save(QDir(keep).filePath("recorder-bar-idle" + suffix + ".png"));
            recording.save(QDir(keep).filePath("recorder-bar-recording" + suffix + ".png"));
        }
        // Ends this edition's recording before the next pass restarts the application.
        manager().discardRecording();
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
