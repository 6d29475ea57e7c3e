/*
 * Checks when EarlyStopRule tells a transcription under way to stop: on tokens that repeat or are
 * too improbable, once there are more of them than the window. report() builds the progress that
 * each rule is asked about.
 */
#include "transcription/EarlyStopRule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;

namespace {

// Tokens that compress very well (one repeated) or not at all (all different).
TranscriptionProgress report(int tokens, bool repeated, std::optional<double> logProbability = -0.2)
{
    TranscriptionProgress progress;
    // The step of 37 makes every token different, so there is no repetition to find.
    for (int index = 0; index < tokens; ++index)
        progress.tokens.push_back(repeated ? 7 : 1000 + index * 37);
    progress.averageLogProbability = logProbability;
    return progress;
}

TEST(EarlyStopRuleTest, OnlyReportsLongerThanTheWindowAreTestedForRepetition)
{
    const EarlyStopRule rule(60, DecodingOptions{});
    // Exactly 60 tokens still continue; the 61st is the first beyond the window.
    EXPECT_EQ(rule.answer(report(60, true)), ProgressAnswer::Continue);
    EXPECT_EQ(rule.answer(report(61, true)), ProgressAnswer::Stop);
    EXPECT_EQ(rule.answer(report(200, false)), ProgressAnswer::Continue);
}

TEST(EarlyStopRuleTest, ImprobableTokensStopOnceBeyondTheWindowAndAMissingProbabilityNever)
{
    const EarlyStopRule rule(60, DecodingOptions{});
    EXPECT_EQ(rule.answer(report(5, false, -1.2)), ProgressAnswer::Continue);
    EXPECT_EQ(rule.answer(report(61, false, -1.2)), ProgressAnswer::Stop);
    // The limit itself is allowed: -1.0 continues where -1.2 stops.
    EXPECT_EQ(rule.answer(report(61, false, -1.0)), ProgressAnswer::Continue);
    EXPECT_EQ(rule.answer(report(61, false, std::nullopt)), ProgressAnswer::Continue);
    EXPECT_EQ(rule.answer(report(61, false, std::numeric_limits<double>::quiet_NaN())), ProgressAnswer::Continue);
}

TEST(EarlyStopRuleTest, WindowsThatAreNoWholeNumberAreClamped)
{
    // Fractions are cut off, negative windows become 0, too large ones the largest int, and NaN
    // falls back to 60.
    struct Case
    {
        double window;
        int whole;
    } cases[] = {
        {60.9, 60},
        {std::numeric_limits<double>::quiet_NaN(), 60},
        {-3, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
        {1e30, std::numeric_limits<int>::max()},
    };
    for (const Case &c : cases) {
        const EarlyStopRule rule(c.window, DecodingOptions{});
        EXPECT_EQ(rule.window(), c.whole) << c.window;
        // Never a crash, whatever the window.
        rule.answer(report(80, true));
    }
}

} // namespace
