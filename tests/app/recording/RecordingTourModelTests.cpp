/*
 * Drives a RecordingTourModel directly, with no window behind it, and checks the step index, the
 * texts shown and the tab it asks for. RequestedTab records the tabRequested signal, so it has to
 * exist before the call whose request a test reads. The tour has seven steps once audio is marked
 * ready and six before that, so the step numbers in a test depend on whether it called
 * setAudioReady().
 */
#include "app/recording/RecordingTourModel.h"

#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

namespace quorvel {
namespace {

using RecordingTourModelTest = test::TestEnvironment;

// The tab the tour last asked the window for; empty before it asked.
class RequestedTab
{
public:
    explicit RequestedTab(RecordingTourModel &tour)
        : m_requests(&tour, &RecordingTourModel::tabRequested)
    {
    }
    // constLast() needs a non-empty list, so the empty case is answered first.
    QString last() const { return m_requests.isEmpty() ? QString() : m_requests.constLast().constFirst().toString(); }
    qsizetype count() const { return m_requests.size(); }

private:
    QSignalSpy m_requests;
};

TEST_F(RecordingTourModelTest, TheTourStartsByItselfOnceForANewUser)
{
    RecordingTourModel first;
    EXPECT_TRUE(first.startIfFirstTime());
    EXPECT_EQ(first.step(), 0);
    EXPECT_EQ(Environment::current().preferences().boolValue(QString::fromLatin1(RecordingTourModel::shownKey)), true);

    // The second model shares nothing with the first but the stored preference, so its refusal has
    // to come from there.
    RecordingTourModel later;
    EXPECT_FALSE(later.startIfFirstTime());
    EXPECT_FALSE(later.isRunning());
    later.start();
    EXPECT_EQ(later.step(), 0);
}

TEST_F(RecordingTourModelTest, WalkingTheStepsSwitchesTabsAndEndsOnTheSummary)
{
    RecordingTourModel tour;
    const RequestedTab tab(tour);
    tour.setAudioReady(true);
    ASSERT_EQ(tour.stepCount(), 7);
    tour.start();
    const struct
    {
        const char *title;
        const char *target;
        const char *tab;
    } expected[] = {
        {"Title and details", "title", "summary"},
        {"Tabs", "tabs", "summary"},
        {"Player", "player", "summary"},
        {"One-click analyses", "chips", "ai"},
        {"Ask your own question", "composer", "ai"},
        {"Edit, copy, share", "", "ai"},
        {"Toolbar", "", "summary"},
    };
    for (int step = 0; step < 7; ++step) {
        ASSERT_EQ(tour.step(), step);
        EXPECT_EQ(tour.title(), QString::fromUtf8(expected[step].title));
        EXPECT_EQ(tour.target(), QString::fromUtf8(expected[step].target));
        EXPECT_EQ(tab.last(), QString::fromUtf8(expected[step].tab)) << step;
        EXPECT_EQ(tour.counterText(), QStringLiteral("%1/7").arg(step + 1));
        EXPECT_EQ(tour.isLast(), step == 6);
        // At step 6 this call ends the tour, which the check after the loop relies on.
        tour.next();
    }
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(tab.last(), QStringLiteral("summary"));
}

TEST_F(RecordingTourModelTest, WithoutAudioThePlayerStepIsLeftOut)
{
    RecordingTourModel tour;
    EXPECT_EQ(tour.stepCount(), 6);
    // Without the player step the later ones move up: "One-click analyses" is index 3 with audio
    // and 2 here.
    tour.setStep(2);
    EXPECT_EQ(tour.title(), QStringLiteral("One-click analyses"));
}

TEST_F(RecordingTourModelTest, SkipPreviousAndOutOfRangeSteps)
{
    RecordingTourModel tour;
    const RequestedTab tab(tour);
    tour.setStep(3);
    ASSERT_EQ(tab.last(), QStringLiteral("ai"));
    tour.previous();
    EXPECT_EQ(tour.step(), 2);
    tour.setStep(1);
    tour.previous();
    // Already at 0 after the call before, so this one must not go below it.
    tour.previous();
    EXPECT_EQ(tour.step(), 0);
    tour.setStep(4);
    tour.skip();
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(tab.last(), QStringLiteral("summary"));
    QSignalSpy changes(&tour, &RecordingTourModel::stepChanged);
    const qsizetype requests = tab.count();
    // Six steps make 0 to 5 valid. The spy starts after skip(), so it would hold signals from this
    // call alone.
    tour.setStep(6);
    EXPECT_FALSE(tour.isRunning());
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(tab.count(), requests) << "an index out of range leaves the tab as it is";
}

} // namespace
} // namespace quorvel
