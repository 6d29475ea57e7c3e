/*
 * Follows a failed chunk from the results of a run into the transcript and back out of it.
 * ChunkPlan turns a duration into numbered spans, ChunkResults joins the chunks' texts, and
 * TranscriptGaps writes a marker for a failed chunk's span. The other tests start from a finished
 * transcript string: the markers in it are the only record of what is missing, and from them the
 * chunk numbers are recovered, the gaps filled, and the note for a model written.
 */
#include "transcription/ChunkResults.h"
#include "transcription/TranscriptGaps.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(TranscriptGapsTest, AFailedChunkLeavesAGapNamingItsSpan)
{
    // 10830 seconds in chunks of 600 make 19 chunks, 0 to 18; the last runs from 10800 to 10830,
    // so its marker ends at the recording's end and not at a full ten minutes.
    const ChunkPlan plan(3 * 3600 + 30);
    ChunkResults results(plan.count());
    results.setText(0, QStringLiteral("Hello."));
    results.setFailure(1, QStringLiteral("[OpenAI transcription error]"));
    // The loop also gives the last chunk a text; the failure set after it must replace that text.
    for (int chunk = 2; chunk < plan.count(); ++chunk)
        results.setText(chunk, QStringLiteral("t%1").arg(chunk));
    results.setFailure(plan.count() - 1, QStringLiteral("[Export error]"));

    // The callback is asked for the words that stand in place of a failed chunk; chunks with a
    // text keep it.
    const QString transcript = results.joined([&](int chunk) { return TranscriptGaps::marker(plan, chunk); });

    EXPECT_TRUE(transcript.startsWith(QStringLiteral("Hello. [Not transcribed: 0:10:00 to 0:20:00] t2 ")))
        << transcript.toStdString();
    EXPECT_TRUE(transcript.endsWith(QStringLiteral("[Not transcribed: 3:00:00 to 3:00:30]")));
    // The numbers come back from the start times alone: 0:10:00 is 600 s, chunk 1, and 3:00:00 is
    // 10800 s, chunk 18.
    EXPECT_EQ(TranscriptGaps::missingChunks(transcript), (QList<int>{1, plan.count() - 1}));
    EXPECT_EQ(TranscriptGaps::missingSpans(transcript),
              (QStringList{QStringLiteral("0:10:00 to 0:20:00"), QStringLiteral("3:00:00 to 3:00:30")}));
    EXPECT_EQ(results.joined(),
              QStringLiteral("Hello. [OpenAI transcription error] t2 t3 t4 t5 t6 t7 t8 t9 t10 "
                             "t11 t12 t13 t14 t15 t16 t17 [Export error]"))
        << "without gaps asked for, the markers stay";
}

TEST(TranscriptGapsTest, GapsAreFoundOnlyWhereARunWroteThem)
{
    const struct
    {
        const char *name;
        QString transcript;
        bool hasGaps;
        // An older marker says that something is missing but not where, so it counts as a gap
        // while this list stays empty. 0:10:05 is 605 s, no multiple of 600, so that text is no
        // gap at all.
        QList<int> missing;
    } cases[] = {
        {"whole", QStringLiteral("We ship on Monday."), false, {}},
        {"a gap", QStringLiteral("a [Not transcribed: 0:10:00 to 0:20:00] b"), true, {1}},
        {"two gaps out of order",
         QStringLiteral("[Not transcribed: 0:20:00 to 0:30:00] [Not transcribed: 0:00:00 to 0:10:00]"),
         true,
         {0, 2}},
        {"a marker of an earlier version", QStringLiteral("a [OpenAI transcription error] b"), true, {}},
        {"a span that is no chunk's", QStringLiteral("a [Not transcribed: 0:10:05 to 0:20:00] b"), false, {}},
        {"words like a gap", QStringLiteral("Not transcribed: 0:10:00 to 0:20:00"), false, {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TranscriptGaps::hasGaps(testCase.transcript), testCase.hasGaps);
        EXPECT_EQ(TranscriptGaps::missingChunks(testCase.transcript), testCase.missing);
    }
}

TEST(TranscriptGapsTest, FillingPutsEachTextInItsChunksGapOnly)
{
    const QString transcript =
        QStringLiteral("a [Not transcribed: 0:10:00 to 0:20:00] b [Not transcribed: 0:30:00 to 0:40:00] c");

    EXPECT_EQ(TranscriptGaps::filled(transcript, {{1, QStringLiteral("ONE")}, {3, QStringLiteral("THREE")}}),
              QStringLiteral("a ONE b THREE c"));
    // The gap without a text keeps its marker unchanged, so it can still be found and filled by a
    // later call.
    EXPECT_EQ(TranscriptGaps::filled(transcript, {{3, QStringLiteral("THREE")}}),
              QStringLiteral("a [Not transcribed: 0:10:00 to 0:20:00] b THREE c"));
    // Chunk 2 has no gap here, so its text is dropped and not inserted anywhere.
    EXPECT_EQ(TranscriptGaps::filled(transcript, {{2, QStringLiteral("TWO")}}), transcript);
}

// A model is told where the transcript is incomplete and never sees a gap
// or a marker as if it were speech.
TEST(TranscriptGapsTest, AModelIsToldOfTheGapsInsteadOfReadingThem)
{
    const struct
    {
        const char *name;
        QString transcript;
        // The double space in the whole transcript stays, while removing a gap leaves one space
        // between its neighbours. The note lists spans only when the markers carry them.
        QString given;
    } cases[] = {
        {"whole", QStringLiteral("We ship  on Monday."), QStringLiteral("We ship  on Monday.")},
        {"a gap", QStringLiteral("We ship [Not transcribed: 0:10:00 to 0:20:00] on Monday."),
         QStringLiteral("[Note: parts of this recording could not be transcribed (0:10:00 to 0:20:00); the "
                        "transcript below is incomplete there.]\n\nWe ship on Monday.")},
        {"a marker of an earlier version", QStringLiteral("We ship [Export error] on Monday."),
         QStringLiteral("[Note: parts of this recording could not be transcribed; the transcript below is "
                        "incomplete.]\n\nWe ship on Monday.")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(TranscriptGaps::forModel(testCase.transcript).toStdString(), testCase.given.toStdString());
    }
}

} // namespace
