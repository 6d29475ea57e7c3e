/*
 * Checks the decisions around a transcription run with tables of inputs and expected answers. The
 * settings first give a provider; the provider with the recording's duration and size gives a
 * path; a duration gives the chunks, and their results are joined into one transcript. Beside that
 * line stand the origin remembered for a message and the test for a request that was refused for
 * its size. Apart from the origin, which is stored and recalled by message id, the tests work on
 * values alone.
 */
#include "support/TestEnvironment.h"
#include "transcription/ChunkPlan.h"
#include "transcription/ChunkResults.h"
#include "transcription/RequestTooLarge.h"
#include "transcription/TranscriptOrigin.h"
#include "transcription/TranscriptionProvider.h"
#include "transcription/TranscriptionRoute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace quorvel;

namespace {

using Kind = TranscriptionProvider::Kind;
using Path = TranscriptionRoute::Path;

const TranscriptionProvider onDevice{Kind::OnDevice, {}};
const TranscriptionProvider openAI{Kind::OpenAI, {}};
const TranscriptionProvider groq{Kind::Groq, QStringLiteral("whisper-large-v3")};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(TranscriptionProviderTest, TheOnDeviceSwitchWinsAndCloudTextsMatchExactly)
{
    // With the switch on, the cloud choice is ignored. With it off, a text that differs only in
    // case, or an empty one, falls back to OpenAI instead of failing.
    struct Case
    {
        bool local;
        const char *choice;
        Kind kind;
        const char *groqModel;
    } cases[] = {
        {true, "Groq Whisper V3 Large", Kind::OnDevice, ""},
        {false, "OpenAI", Kind::OpenAI, ""},
        {false, "Groq Whisper V3 Large", Kind::Groq, "whisper-large-v3"},
        {false, "Groq Whisper Large v3 Turbo", Kind::Groq, "whisper-large-v3-turbo"},
        {false, "groq whisper v3 large", Kind::OpenAI, ""},
        {false, "", Kind::OpenAI, ""},
    };
    for (const Case &c : cases) {
        const TranscriptionProvider chosen = TranscriptionProvider::choose(c.local, QString::fromUtf8(c.choice));
        EXPECT_EQ(chosen.kind, c.kind) << c.choice;
        EXPECT_EQ(chosen.groqModel, QString::fromUtf8(c.groqModel)) << c.choice;
    }
}

// The remembered origin outlives the object that stored it, so this test runs inside the test
// environment, unlike the plain ones around it.
class TranscriptOriginTest : public test::TestEnvironment
{
};

TEST_F(TranscriptOriginTest, EachKindOfRunNamesItsModelAndThisComputerRemembersIt)
{
    // The id is what a later run needs, the name is what is shown. An on-device id loses its
    // prefix for display ("openai_whisper-tiny.en" becomes "Whisper tiny.en"); one without that
    // prefix is shown as it is.
    struct Case
    {
        TranscriptOrigin origin;
        const char *id;
        const char *name;
        const char *provider;
    } cases[] = {
        {TranscriptOrigin::onDevice(QStringLiteral("openai_whisper-tiny.en")), "openai_whisper-tiny.en",
         "Whisper tiny.en", "On-device"},
        {TranscriptOrigin::onDevice(QStringLiteral("my-model")), "my-model", "my-model", "On-device"},
        {TranscriptOrigin::cloud(QStringLiteral("OpenAI")), "OpenAI", "OpenAI Transcribe", "OpenAI"},
        {TranscriptOrigin::cloud(QStringLiteral("Groq Whisper V3 Large")), "Groq Whisper V3 Large",
         "Groq Whisper V3 Large", "Groq"},
        {TranscriptOrigin::cloud(QStringLiteral("Groq Whisper Large v3 Turbo")), "Groq Whisper Large v3 Turbo",
         "Groq Whisper V3 Turbo", "Groq"},
        // A stored title instead of a raw value runs on OpenAI, and says so.
        {TranscriptOrigin::cloud(QStringLiteral("Groq Whisper V3 Turbo")), "OpenAI", "OpenAI Transcribe", "OpenAI"},
    };
    int message = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(c.origin.modelId, QString::fromUtf8(c.id));
        EXPECT_EQ(c.origin.modelName, QString::fromUtf8(c.name));
        EXPECT_EQ(c.origin.provider, QString::fromUtf8(c.provider));
        EXPECT_EQ(c.origin.isOnDevice(), c.origin.provider == QLatin1String("On-device"));
        // Each row gets a message id of its own, so a recall can't pass by finding the origin an
        // earlier row stored.
        const QString id = QStringLiteral("MESSAGE-%1").arg(++message);
        c.origin.rememberFor(id);
        EXPECT_EQ(TranscriptOrigin::recalled(id), c.origin) << c.name;
    }
    // An id nothing was stored for gives no origin, not a default one.
    EXPECT_FALSE(TranscriptOrigin::recalled(QStringLiteral("MADE-ELSEWHERE")));
}

TEST(TranscriptionRouteTest, ThresholdsAreStrictAndPickThePath)
{
    // The limits are 600 s and 20'971'520 bytes (20 x 1024 x 1024), and a value equal to a limit
    // still counts as within it. On the device the size plays no part. An unknown duration or size
    // counts as small. For Groq the size is decided before the length: 900 s with 5 MB takes the
    // long path, 900 s with 25 MB the compressed copy.
    struct Case
    {
        TranscriptionProvider provider;
        double duration;
        std::optional<qint64> bytes;
        Path path;
    } cases[] = {
        {onDevice, 600.0, 50'000'000, Path::OnDeviceWhole},
        {onDevice, 600.5, 1, Path::OnDeviceInChunks},
        {onDevice, nan, 1, Path::OnDeviceWhole},
        {openAI, 600.0, 20'971'520, Path::OpenAIWhole},
        {openAI, 600.5, 20'971'520, Path::OpenAIInChunks},
        {openAI, 300, 20'971'521, Path::OpenAIInChunks},
        {openAI, 300, std::nullopt, Path::OpenAIWhole},
        {groq, 900, 5'000'000, Path::GroqLong},
        {groq, 300, 5'000'000, Path::GroqDirect},
        {groq, 600.0, 20'971'520, Path::GroqDirect},
        {groq, 300, 20'971'521, Path::GroqCompressedCopy},
        {groq, 900, 25'000'000, Path::GroqCompressedCopy},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionRoute::choose(c.provider, c.duration, c.bytes), c.path)
            << int(c.provider.kind) << " " << c.duration << " s, " << c.bytes.value_or(-1) << " bytes";
}

TEST(ChunkPlanTest, ChunksAre600SecondsAndTheLastHoldsTheRest)
{
    // A full multiple adds no empty chunk: 1200 s is two chunks, 1200.5 s is three, the last of
    // them half a second long.
    struct Case
    {
        double duration;
        int count;
        double lastStart;
        double lastLength;
    } cases[] = {
        {600.0, 1, 0, 600}, {600.5, 2, 600, 0.5}, {1200, 2, 600, 600}, {1200.5, 3, 1200, 0.5}, {42, 1, 0, 42},
    };
    for (const Case &c : cases) {
        const ChunkPlan plan(c.duration);
        // A wrong count ends the test here, because the next lines use the count as an index into
        // the plan.
        ASSERT_EQ(plan.count(), c.count) << c.duration;
        EXPECT_DOUBLE_EQ(plan.range(c.count - 1).start, c.lastStart) << c.duration;
        // The length is compared with a tolerance, since a remainder of floating-point seconds
        // need not be exact.
        EXPECT_NEAR(plan.range(c.count - 1).length, c.lastLength, 1e-9) << c.duration;
    }
}

TEST(ChunkPlanTest, DurationsThatAreNoNumberOfSecondsGiveNoChunks)
{
    for (double duration : {0.0, -5.0, nan, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ChunkPlan(duration).count(), 0) << duration;
    // A finite duration of any size still has chunks: 1e300 / 600 is far beyond an int, and the
    // count must not wrap to zero or below.
    EXPECT_GT(ChunkPlan(1e300).count(), 0);
}

TEST(ChunkResultsTest, TextsJoinInChunkOrderWhateverOrderTheyFinish)
{
    ChunkResults results(3);
    results.setText(2, QStringLiteral("third"));
    results.setText(1, QString());
    // Chunk 0 has not finished and adds neither text nor space; chunk 1 finished with an empty
    // text, which still brings its separator.
    EXPECT_EQ(results.joined(), QStringLiteral(" third"));
    results.setText(0, QStringLiteral("first"));
    // An empty text counts as finished, so a silent chunk does not keep a run waiting. It also
    // leaves two spaces between its neighbours in the joined text.
    EXPECT_EQ(results.finishedCount(), 3);
    EXPECT_EQ(results.joined(), QStringLiteral("first  third"));
    EXPECT_TRUE(results.hasUsableText());
    EXPECT_FALSE(results.anyFailed());
}

TEST(ChunkResultsTest, MarkersEmptyTextsAndSpacesAreNoUsableTranscript)
{
    // One chunk has a text, but only of spaces, so a check for failures alone would take this run
    // for a usable one.
    ChunkResults onlyFailures(3);
    onlyFailures.setFailure(0, QStringLiteral("[Export error]"));
    onlyFailures.setText(1, QStringLiteral("  "));
    onlyFailures.setFailure(2, QStringLiteral("[OpenAI transcription error: quota exceeded]"));
    EXPECT_FALSE(onlyFailures.hasUsableText());
    EXPECT_TRUE(onlyFailures.anyFailed());

    ChunkResults partly(2);
    partly.setFailure(0, QStringLiteral("[Chunk export error]"));
    partly.setText(1, QStringLiteral("words"));
    // One chunk with words is enough, and the failure beside it stays visible in the joined text.
    EXPECT_TRUE(partly.hasUsableText());
    EXPECT_EQ(partly.joined(), QStringLiteral("[Chunk export error] words"));

    EXPECT_FALSE(ChunkResults(0).hasUsableText());
}

TEST(RequestTooLargeTest, StatusOrWordingInAnyCaseMeansTooLarge)
{
    // Status 413 decides whatever the text says. With another status the wording must match: the
    // error type in capitals and the phrase with its own 413 do, while "request too large" under
    // status 500 does not.
    struct Case
    {
        int code;
        const char *description;
        bool tooLarge;
    } cases[] = {
        {413, "anything", true},
        {400, "Transcription failed: {\"type\":\"REQUEST_TOO_LARGE\"}", true},
        {-1, "413 Request Entity Too Large", true},
        {500, "Transcription failed: request too large", false},
        {400, "Bad request", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRequestTooLarge(c.code, QString::fromUtf8(c.description)), c.tooLarge) << c.description;
}

} // namespace
