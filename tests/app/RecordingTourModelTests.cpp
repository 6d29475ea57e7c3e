/*
 * Drives the tour model through its first start, a full walk, the variant without audio, and the
 * edges of stepping. The step count depends on whether audio is ready, so the same index can mean
 * different steps. Ending the tour by finishing or skipping returns the tab to the summary.
 */
#include "app/RecordingTourModel.h"

#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

namespace quorvel {
namespace {

using RecordingTourModelTest = test::TestEnvironment;

// The first start stores a preference, and a second model reads it and declines to start by
// itself. An explicit start ignores that flag and begins at step 0.
TEST_F(RecordingTourModelTest, TheTourStartsByItselfOnceForANewUser)
{
    RecordingTourModel first;
    EXPECT_TRUE(first.startIfFirstTime());
    EXPECT_EQ(first.step(), 0);
    EXPECT_EQ(Environment::current().preferences().boolValue(QString::fromLatin1(RecordingTourModel::shownKey)), true);

    RecordingTourModel later;
    EXPECT_FALSE(later.startIfFirstTime());
    EXPECT_FALSE(later.isRunning());
    later.start();
    EXPECT_EQ(later.step(), 0);
}

TEST_F(RecordingTourModelTest, WalkingTheStepsSwitchesTabsAndEndsOnTheSummary)
{
    RecordingTourModel tour;
    tour.setAudioReady(true);
    ASSERT_EQ(tour.stepCount(), 7);
    tour.start();
    const struct
    {
        const char *title;
        const char *target;
        const char *tab;
    } expected[] = {
        {"Title and details", "title", "summary"}, {"Tabs", "tabs", "summary"},
        {"Player", "player", "summary"},           {"One-click analyses", "chips", "ai"},
        {"Ask your own question", "composer", "ai"}, {"Edit, copy, share", "", "ai"},
        {"Toolbar", "", "summary"},
    };
    for (int step = 0; step < 7; ++step) {
        // A wrong step would shift every later comparison, so the walk stops here at the first
        // mismatch.
        ASSERT_EQ(tour.step(), step);
        EXPECT_EQ(tour.title(), QString::fromUtf8(expected[step].title));
        EXPECT_EQ(tour.target(), QString::fromUtf8(expected[step].target));
        EXPECT_EQ(tour.tab(), QString::fromUtf8(expected[step].tab)) << step;
        EXPECT_EQ(tour.counterText(), QStringLiteral("%1/7").arg(step + 1));
        EXPECT_EQ(tour.isLast(), step == 6);
        // On the last round, at step 6 of 0 to 6, this call ends the tour instead of moving on.
        tour.next();
    }
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(tour.tab(), QStringLiteral("summary"));
}

TEST_F(RecordingTourModelTest, WithoutAudioThePlayerStepIsLeftOut)
{
    RecordingTourModel tour;
    EXPECT_EQ(tour.stepCount(), 6);
    tour.setStep(2);
    // With audio, index 2 is the player. Without it the later steps move up by one, so index 2
    // shows the analyses.
    EXPECT_EQ(tour.title(), QStringLiteral("One-click analyses"));
}

TEST_F(RecordingTourModelTest, SkipPreviousAndOutOfRangeSteps)
{
    RecordingTourModel tour;
    tour.setStep(3);
    ASSERT_EQ(tour.tab(), QStringLiteral("ai"));
    tour.previous();
    EXPECT_EQ(tour.step(), 2);
    tour.setStep(1);
    tour.previous();
    // From step 1 the first call reaches 0 and this one has nowhere to go, so the tour stays at 0.
    tour.previous();
    EXPECT_EQ(tour.step(), 0);
    tour.setStep(4);
    tour.skip();
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(tour.tab(), QStringLiteral("summary"));
    QSignalSpy changes(&tour, &RecordingTourModel::stepChanged);
    // Without audio there are six steps, 0 to 5, so 6 is out of range. The call must neither
    // restart the skipped tour nor emit a signal.
    tour.setStep(6);
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(changes.size(), 0);
}

} // namespace
} // namespace quorvel
