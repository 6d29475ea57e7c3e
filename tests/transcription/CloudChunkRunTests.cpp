/*
 * Runs CloudChunkRun against a scripted exporter and scripted uploads, so that no audio is cut and
 * no service is called. A run exports the chunks of its plan into the chunk folder, sends them,
 * and gathers a text or a marker for each into ChunkResults. The tests watch that path through the
 * recorded starts and names, the log lines and the files left in the folder. Waits between tries
 * follow the test clock, which has to be advanced by hand while events are processed. Each run
 * gets a new folder, which its test removes.
 */
#include "models/TranscriptMarkers.h"
#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "support/AudioFixtures.h"
#include "support/Gate.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/ChunkFolder.h"
#include "transcription/CloudChunkRun.h"
#include "transcription/RunCancellation.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Writes `bytes` bytes per chunk (of silence in a WAV file, or not audio at
// all), or fails the chunks that start at the given seconds.
class ScriptedExporter : public AudioRangeExporter
{
public:
    QCoro::Task<> exportRange(QString, QString target, double start, double, std::stop_token) override
    {
        // Recorded before the failure check, so the list holds failed exports too.
        exportedStarts.append(start);
        if (failingStarts.contains(start))
            throw AppError(QStringLiteral("AudioExportSession"), -1, QStringLiteral("disk full"));
        if (audio) {
            // 16-bit stereo: four bytes a frame.
            writeWav(target, 48000, 2, bytes / 4, [](qsizetype, int) { return 0.0; });
            co_return;
        }
        // Setting the size gives the file its length without writing any content, which is enough
        // where nothing decodes it.
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        file.resize(bytes);
        co_return;
    }

    QList<double> exportedStarts;
    QSet<double> failingStarts;
    qint64 bytes = 1000;
    // Needs to be true where a chunk has to be re-encoded, because the file must then decode as
    // audio.
    bool audio = false;
};

// Answers each upload with the chunk's number, fails or never answers as told.
struct ScriptedUploads
{
    // Grows by one for each try, so a chunk that is sent again appears twice and its second try
    // has order 1.
    QStringList uploadedNames;
    QSet<int> failing; // by upload order
    QString failure = QStringLiteral("Transcription failed: busy");
    int failureCode = 500;
    // The upload is still recorded, then waits at `never` until a test opens that gate.
    bool neverAnswer = false;
    test::Gate never;
};

QCoro::Task<QString> scriptedUpload(ScriptedUploads *uploads, QString path)
{
    // Taken before the wait below, so the number stays right when further uploads are recorded
    // meanwhile.
    const int order = int(uploads->uploadedNames.size());
    uploads->uploadedNames.append(QFileInfo(path).fileName());
    if (uploads->neverAnswer)
        co_await uploads->never;
    if (uploads->failing.contains(order))
        throw AppError(QStringLiteral("OpenAIAPI"), uploads->failureCode, uploads->failure);
    co_return QStringLiteral("text%1").arg(order);
}

// The returned function keeps the bare pointer, so `uploads` has to outlive every upload,
// including those a cancelled run no longer waits for.
CloudChunkRun::Upload uploadsOf(ScriptedUploads *uploads)
{
    return [uploads](QString path) { return scriptedUpload(uploads, std::move(path)); };
}

class CloudChunkRunTest : public TestEnvironment
{
protected:
    // Each call replaces `folder`, and chunkFilesLeft() sees just the newest one. A test that
    // loops over cases therefore removes the folder before its next round.
    std::shared_ptr<CloudChunkRun> makeRun(double duration, CloudChunkRun::Upload upload)
    {
        folder = ChunkFolder::create();
        return std::make_shared<CloudChunkRun>(
            QStringLiteral("/nowhere/source.m4a"), ChunkPlan(duration), folder, exporter, cancellation,
            std::move(upload),
            ChunkRun::Events{[this](int index, int count) {
                                 // Both callbacks write into the fixture, and the lists are not
                                 // cleared between runs of the same test.
                                 started.append({index, count});
                             },
                             [this](const ChunkResults &results) { finished.append(results.finishedCount()); }});
    }

    // Runs events and moves the clock on a second at a time (at most two
    // minutes of it) until `running` has finished: the waits before tries
    // pass without real waiting.
    bool finishOnTheClock(const StartedTask<ChunkResults> &running)
    {
        // The longest series of waits used here is 2 + 8 + 30 = 40 seconds, well within the limit.
        // The limit keeps a run that never ends from looping forever.
        for (int second = 0; second < 120 && !running.isFinished(); ++second) {
            // Several rounds let a failed try get as far as its next wait before the clock moves.
            // A wait that began after the step would miss that second.
            for (int round = 0; round < 5; ++round)
                QCoreApplication::processEvents();
            clock().advance(std::chrono::seconds(1));
        }
        return processEventsUntil([&] { return running.isFinished(); }, 20);
    }

    // The pattern counts chunk files alone, so other files in the folder do not matter.
    QStringList chunkFilesLeft() const { return QDir(folder).entryList({QStringLiteral("chunk_*")}, QDir::Files); }

    std::shared_ptr<ScriptedExporter> exporter = std::make_shared<ScriptedExporter>();
    std::shared_ptr<RunCancellation> cancellation = std::make_shared<RunCancellation>();
    QString folder;
    QList<QPair<int, int>> started;
    QList<int> finished;
};

// 1200.5 seconds make chunks at 0, 600 and 1200, the last of them half a second long. The start
// event carries the index from 0 and the total, the finish event the number finished so far.
TEST_F(CloudChunkRunTest, EveryChunkIsExportedAndSentAndItsFileRemoved)
{
    ScriptedUploads uploads;
    auto run = makeRun(1200.5, uploadsOf(&uploads));
    const ChunkResults results = runTask(run->run());

    EXPECT_EQ(exporter->exportedStarts, (QList<double>{0, 600, 1200}));
    EXPECT_EQ(started, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_EQ(finished, (QList<int>{1, 2, 3}));
    EXPECT_EQ(uploads.uploadedNames.size(), 3);
    for (const QString &name : uploads.uploadedNames)
        EXPECT_TRUE(name.startsWith(QStringLiteral("chunk_")) && name.endsWith(QStringLiteral(".m4a")))
            << name.toStdString();
    // The numbers in the texts are upload orders, so this also shows that the chunks were sent in
    // order and joined in order.
    EXPECT_EQ(results.joined(), QStringLiteral("text0 text1 text2"));
    EXPECT_TRUE(chunkFilesLeft().isEmpty());
    ChunkFolder::remove(folder);
}

TEST_F(CloudChunkRunTest, FailedChunksLeaveTheirMarkersInPlace)
{
    LogCapture log;
    // The chunk at 600 seconds is never uploaded, so the uploads are chunk 1 with order 0 and
    // chunk 3 with order 1. Failing order 1 below therefore hits the third chunk.
    exporter->failingStarts = {600};
    ScriptedUploads uploads;
    uploads.failing = {1};
    uploads.failureCode = 400; // a refusal a later try would meet again
    auto run = makeRun(1800, uploadsOf(&uploads));
    const ChunkResults results = runTask(run->run());

    EXPECT_EQ(results.joined(), QStringLiteral("text0 [Export error] [OpenAI transcription error]"));
    // A run can have failed chunks and usable text at once: one good text among two markers is
    // enough.
    EXPECT_TRUE(results.anyFailed());
    EXPECT_TRUE(results.hasUsableText());
    EXPECT_FALSE(run->tooLargeRefusal());
    // The index in the plan is 1, but the log counts chunks from 1 and says 2.
    EXPECT_TRUE(log.contains(QStringLiteral("Error exporting chunk 2: disk full")));
    EXPECT_TRUE(chunkFilesLeft().isEmpty());
    ChunkFolder::remove(folder);
}

// What the service said (here a refusal that quotes the key, as far as the
// key gate could tell) goes neither into the transcript nor into the log:
// the chunk gets a fixed marker and the log the error's domain and code.
TEST_F(CloudChunkRunTest, AFailedUploadLeavesAFixedMarkerAndLogsNoServiceWords)
{
    // The size picks the path: 1000 bytes are sent as they are, while 26 MiB are over the limit
    // and go out as a re-encoded copy. The two paths have their own marker and their own log line.
    const struct
    {
        const char *name;
        qint64 chunkBytes;
        QString marker;
        QString logLine;
    } cases[] = {
        {"the chunk file", 1000, QStringLiteral("[OpenAI transcription error]"),
         QStringLiteral("Error transcribing chunk 1: OpenAIAPI (code 401)")},
        {"the re-encoded copy of a chunk over 25 MiB", 26 * 1024 * 1024, QStringLiteral("[Transcription error]"),
         QStringLiteral("Error transcribing compressed chunk 1: OpenAIAPI (code 401)")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LogCapture log;
        exporter->bytes = testCase.chunkBytes;
        // The large chunk must be real audio, or the re-encoding would fail before anything was
        // sent.
        exporter->audio = true;
        ScriptedUploads uploads;
        uploads.failing = {0};
        uploads.failureCode = 401;
        uploads.failure = QStringLiteral("Transcription failed: Incorrect API key provided: v2|4f1c09ab|Qm7x***K4sN.");
        auto run = makeRun(300, uploadsOf(&uploads));
        const ChunkResults results = runTask(run->run());

        // A 401 is not tried again, so one upload is all there is.
        EXPECT_EQ(uploads.uploadedNames.size(), 1);
        EXPECT_EQ(results.joined().toStdString(), testCase.marker.toStdString());
        // A transcript made of markers alone must be recognised as having no text. This fails if a
        // marker is used that errorMarkers() does not list.
        EXPECT_TRUE(transcriptIsOnlyMarkers(results.joined(), ChunkResults::errorMarkers()));
        EXPECT_TRUE(log.contains(testCase.logLine)) << log.lines().join(u'\n').toStdString();
        // Looks through every captured line, since the service's words could also slip into a line
        // other than the expected one.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(QStringLiteral("Incorrect API key"))) << line.toStdString();
        EXPECT_TRUE(chunkFilesLeft().isEmpty());
        ChunkFolder::remove(folder);
    }
}

// An upload that failed for a reason a later try may not meet is sent
// again, with the same file, after waits of the application's clock; the
// chunk file stays until its last try has ended. The console names the
// chunk as the progress does, counted from 1.
TEST_F(CloudChunkRunTest, UploadsThatMaySucceedLaterAreSentAgain)
{
    // arg() fills the lowest placeholder still open, so again.arg(2).arg(500) gives "in 2 s" and
    // "code 500". The seconds have to come first.
    const QString again = QStringLiteral("Chunk 1 is sent again in %1 s after: OpenAIAPI (code %2)");
    const QString failed = QStringLiteral("Error transcribing chunk 1: OpenAIAPI (code %1)");
    const struct
    {
        const char *name;
        // Upload orders, which here are the tries of the single chunk: {0, 1} fails the first two,
        // and the third succeeds as "text2".
        QSet<int> failing;
        int code;
        // Three cases share the code -1 and differ in these words alone: the timeout and the
        // dropped connection are sent again, the unreadable reply is not. The wording is therefore
        // part of what is tested and must match what the run looks for.
        QString failure;
        // A chunk gets at most four tries: the first, then one after each wait of 2, 8 and 30
        // seconds.
        int uploads;
        QString transcript;
        // The whole log apart from the "Processing chunk" lines, in order. A success after a new
        // try leaves no error line; giving up adds one after the last wait's line.
        QStringList logLines;
    } cases[] = {
        {"a 500 once",
         {0},
         500,
         QStringLiteral("Transcription failed: busy"),
         2,
         QStringLiteral("text1"),
         {again.arg(2).arg(500)}},
        {"a 503 twice",
         {0, 1},
         503,
         QStringLiteral("Transcription failed: busy"),
         3,
         QStringLiteral("text2"),
         {again.arg(2).arg(503), again.arg(8).arg(503)}},
        {"too many requests once",
         {0},
         429,
         QStringLiteral("Transcription failed: slow down"),
         2,
         QStringLiteral("text1"),
         {again.arg(2).arg(429)}},
        {"a timeout once",
         {0},
         -1,
         QStringLiteral("OpenAI sent nothing for 2 minutes; the request was stopped."),
         2,
         QStringLiteral("text1"),
         {again.arg(2).arg(-1)}},
        {"a dropped connection once",
         {0},
         -1,
         QStringLiteral("The connection to OpenAI failed: Remote host closed the connection"),
         2,
         QStringLiteral("text1"),
         {again.arg(2).arg(-1)}},
        {"a 500 every time",
         {0, 1, 2, 3},
         500,
         QStringLiteral("Transcription failed: busy"),
         4,
         QStringLiteral("[OpenAI transcription error]"),
         {again.arg(2).arg(500), again.arg(8).arg(500), again.arg(30).arg(500), failed.arg(500)}},
        {"a refused key",
         {0},
         401,
         QStringLiteral("Transcription failed: bad key"),
         1,
         QStringLiteral("[OpenAI transcription error]"),
         {failed.arg(401)}},
        {"an unreadable reply",
         {0},
         -1,
         QStringLiteral("The reply of OpenAI could not be read: it has no text"),
         1,
         QStringLiteral("[OpenAI transcription error]"),
         {failed.arg(-1)}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LogCapture log;
        ScriptedUploads uploads;
        uploads.failing = testCase.failing;
        uploads.failureCode = testCase.code;
        uploads.failure = testCase.failure;
        auto run = makeRun(300, uploadsOf(&uploads));
        // Started without waiting for the end, because the clock has to be moved while the run is
        // under way.
        StartedTask<ChunkResults> running(run->run());
        ASSERT_TRUE(processEventsUntil([&] { return !uploads.uploadedNames.isEmpty(); }));
        if (testCase.uploads > 1) {
            // The second try waits for the clock.
            for (int round = 0; round < 20; ++round)
                QCoreApplication::processEvents();
            // The clock has not moved yet, so all those rounds of events must not bring a second
            // upload.
            EXPECT_EQ(uploads.uploadedNames.size(), 1);
            EXPECT_EQ(chunkFilesLeft().size(), 1) << "kept for the next try";
        }
        ASSERT_TRUE(finishOnTheClock(running));

        EXPECT_EQ(uploads.uploadedNames.size(), testCase.uploads);
        // The names go into a set, so equal names from several tries collapse into one.
        EXPECT_EQ(QSet<QString>(uploads.uploadedNames.begin(), uploads.uploadedNames.end()).size(), 1)
            << "every try sends the same chunk";
        EXPECT_EQ(running.result().joined().toStdString(), testCase.transcript.toStdString());
        QStringList chunkLines = log.lines();
        // These lines are left out of the exact comparison below and checked by themselves after
        // it.
        chunkLines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("Processing chunk")); });
        EXPECT_EQ(chunkLines, testCase.logLines) << chunkLines.join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Processing chunk 1")));
        EXPECT_TRUE(chunkFilesLeft().isEmpty());
        ChunkFolder::remove(folder);
    }
}

// The default failure code is 500, which would be sent again after 2 seconds, so the run is still
// going when it is cancelled.
TEST_F(CloudChunkRunTest, CancellingDuringTheWaitBeforeATryEndsTheRun)
{
    ScriptedUploads uploads;
    uploads.failing = {0};
    auto run = makeRun(300, uploadsOf(&uploads));
    StartedTask<ChunkResults> running(run->run());
    ASSERT_TRUE(processEventsUntil([&] { return !uploads.uploadedNames.isEmpty(); }));

    cancellation->cancel();

    ASSERT_TRUE(processEventsUntil([&] { return running.isFinished(); }));
    // The chunk gets no marker: a cancelled chunk counts as not finished, not as failed.
    EXPECT_EQ(running.result().finishedCount(), 0);
    // Far beyond the 2 seconds of the first wait, so a try that outlived the cancelling would show
    // as a second upload.
    clock().advance(std::chrono::seconds(60));
    QCoreApplication::processEvents();
    EXPECT_EQ(uploads.uploadedNames.size(), 1);
    EXPECT_TRUE(chunkFilesLeft().isEmpty());
    ChunkFolder::remove(folder);
}

// Differs from a failed upload of the re-encoded copy, which leaves "[Transcription error]": here
// no copy comes about, nothing is sent, and the marker names the processing.
TEST_F(CloudChunkRunTest, AnOversizedChunkThatCannotBeReencodedIsAProcessingError)
{
    exporter->bytes = 26 * 1024 * 1024; // not audio: the re-encoding fails
    ScriptedUploads uploads;
    auto run = makeRun(300, uploadsOf(&uploads));
    const ChunkResults results = runTask(run->run());

    EXPECT_EQ(results.joined(), QStringLiteral("[Processing error]"));
    EXPECT_TRUE(uploads.uploadedNames.isEmpty());
    EXPECT_TRUE(chunkFilesLeft().isEmpty());
    ChunkFolder::remove(folder);
}

TEST_F(CloudChunkRunTest, CancellingStopsWaitingForUploadsAtOnce)
{
    ScriptedUploads uploads;
    uploads.neverAnswer = true;
    auto run = makeRun(1800, uploadsOf(&uploads));
    StartedTask<ChunkResults> running(run->run());
    // 1800 seconds make three chunks, and all three uploads are under way at once although none
    // has answered.
    ASSERT_TRUE(processEventsUntil([&] { return uploads.uploadedNames.size() == 3; }));
    EXPECT_FALSE(running.isFinished());

    cancellation->cancel();

    // The gate is still closed here, so the run can end only by giving up its uploads.
    ASSERT_TRUE(processEventsUntil([&] { return running.isFinished(); }));
    EXPECT_EQ(running.result().finishedCount(), 0);
    EXPECT_TRUE(chunkFilesLeft().isEmpty());
    ChunkFolder::remove(folder);

    // The uploads left behind answer late; their answers are dropped.
    uploads.never.open();
    // Lets the late uploads run to their end while `uploads` still exists, since they read it
    // again after the gate.
    QCoreApplication::processEvents();
}

} // namespace
