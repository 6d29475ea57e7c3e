/*
 * Runs the transcription workflow against a fake HTTP server and checks what is uploaded, what the
 * user is shown and what is stored. A typical test chooses a service, makes a recording with a set
 * duration and byte size, queues the server's replies, starts the run and drives events and a fake
 * clock until it ends. Chunk files hold a label instead of audio, so an upload tells which chunk
 * it carried whatever order it arrived in. Replies must be queued before the run starts, and tests
 * that need a certain order hold replies behind named gates. The fixture shares one server, one
 * clock and one list of updated recordings within a test, so tests with several cases compare
 * against counts taken beforehand.
 */
#include "WorkflowGraph.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderTest.h"
#include "support/WithServices.h"

#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"
#include "workflows/TranscriptionRun.h"

#include "models/Message.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "services/AuthService.h"
#include "services/RecordingFiles.h"
#include "services/RecordingInfoUpdates.h"
#include "services/StoreAccessRules.h"
#include "support/AudioFixtures.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/ChunkFolder.h"
#include "transcription/ModelSettings.h"
#include "transcription/TranscriptOrigin.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace quorvel {
namespace {

using test::FakeProviderSettings;
using test::FakeReply;

// Each service has its own path on the fake server, which is how uploadsTo() separates audio
// uploads from the summary and title requests that reach the same server.
const QByteArray openAIPath = FakeProviderSettings::path(ProviderId::OpenAI, "/v1/audio/transcriptions");
const QByteArray groqPath = FakeProviderSettings::path(ProviderId::Groq, "/openai/v1/audio/transcriptions");

// Writes each chunk as a small file that names its start, so a test can
// tell which chunk an upload carried.
class LabelledChunks : public AudioRangeExporter
{
public:
    // Source path, length and stop token are ignored: the label depends on the start alone. A
    // chunk starting at 600 s becomes the nine bytes "chunk@600", and readers drop the first six
    // to get the number back.
    QCoro::Task<> exportRange(QString, QString target, double start, double, std::stop_token) override
    {
        QFile file(target);
        // Thrown inside the coroutine, so the error reaches whoever awaits the export, like any
        // failed export.
        if (!file.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("AudioExportSession"), -1, file.errorString());
        // QByteArray::number() writes a double with six significant digits, so whole starts such
        // as 0, 600 and 1200 come out as plain integers that toInt() can read.
        file.write("chunk@" + QByteArray::number(start));
        co_return;
    }
};

// Keeps in memory each recording the model hands over for updating, so a test can check both that
// a transcript was passed on and that nothing was.
class RecordedStore : public RecordingInfoUpdates
{
public:
    QCoro::Task<> updateRecordingChatId(Recording recording) override
    {
        updated.append(recording);
        co_return;
    }
    // These edits and file replacements leave no trace here; a test that needs to see them has to
    // record them first.
    void updateRecordingInfo(QString, std::optional<QString>, std::optional<QString>, std::optional<QString>) override
    {
    }
    QCoro::Task<> replaceRecordingFile(Recording, QString) override { co_return; }

    QList<Recording> updated;
};

// Answers at once with status 200 and the text in a JSON object, built by Qt so that any
// characters in it are escaped.
FakeReply transcriptReply(const QString &text)
{
    return FakeReply::json(200, QJsonObject{{QStringLiteral("text"), text}});
}

// The answer waits until the test opens `gate`.
FakeReply gatedTranscriptReply(const QString &gate, const QByteArray &text)
{
    // The text is pasted into the JSON unescaped, so it must hold no quotes or backslashes. The
    // body is built first because its size is given before the wait begins.
    const QByteArray body = "{\"text\":\"" + text + "\"}";
    return FakeReply::sized(200, body.size()).waitFor(gate).send(body);
}

// Gives the name of the first multipart field called "file", or an empty string when the request
// has none, so a request of another kind fails the comparison instead of crashing the test.
QString uploadedFileName(const test::RecordedRequest &request)
{
    for (const test::MultipartPart &part : request.multipartParts()) {
        if (part.name == QLatin1String("file"))
            return part.fileName;
    }
    return {};
}

// Gives the content of the same "file" field: a chunk label for a cut recording, the file's own
// bytes for one sent whole, and nothing when the field is absent.
QByteArray uploadedBytes(const test::RecordedRequest &request)
{
    for (const test::MultipartPart &part : request.multipartParts()) {
        if (part.name == QLatin1String("file"))
            return part.body;
    }
    return {};
}

// Fixture for all tests here: it joins the app's services with the fake server and adds helpers to
// make recordings, build models and wait for runs. Tests start signed in, with keys configured and
// on-device transcription off; those that need another state undo that part themselves.
class TranscriptionRunTest : public test::WithServices<test::WorkflowGraph, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        // Has to come first, since the steps below already use the services and the server.
        WithServices::SetUp();
        FakeProviderSettings::writeConfigFile(server);
        installAccessRules(services().store());
        // The runs here go to the services the user chose: on-device transcription turned off.
        services().modelSettings().setDefaultLocalModel(false);
        // The account gives the models a session to store under; without one a transcript cannot
        // be saved, as a later test shows.
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
    }

    // A local recording of `duration` seconds whose file holds `bytes` bytes (not audio).
    Recording recordingOf(const QString &id, double duration, qint64 bytes)
    {
        // The duration lives only in this record and the size only in the file, so a test can set
        // the two thresholds independently, for example 300 s with more than 20 MiB.
        Recording recording;
        recording.id = id;
        recording.fileName = id + QStringLiteral(".m4a");
        recording.createdAt = QDateTime::currentDateTimeUtc();
        recording.duration = duration;
        QDir().mkpath(RecordingFiles::folder());
        QFile file(RecordingFiles::pathOf(recording.fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing an empty file fills it with zero bytes. Such content never starts with "chunk@",
        // which is how a whole upload is told from a chunk.
        EXPECT_TRUE(file.resize(bytes));
        return recording;
    }

    // The model gets the address of the fixture's `recordings`, so it must not outlive the
    // fixture. Tests keep it in a local variable, which is destroyed first.
    std::unique_ptr<RecordingWork> modelFor(const Recording &recording)
    {
        auto model = std::make_unique<RecordingWork>(RecordingSource::local(recording), services().workflowServices(),
                                                     &recordings);
        model->setSession(services().sessions().session());
        // Set before any run starts, because the zero-filled files hold no audio that could really
        // be cut.
        model->setChunkExporter(std::make_shared<LabelledChunks>());
        return model;
    }

    // Runs the model's transcription to its end, moving the clock on while
    // the transcript's follow-up requests (the summary and title, which
    // follow the stored transcript) wait.
    void runToEnd(RecordingWork &model)
    {
        test::StartedTask<void> run = start(model.runTranscription());
        // Two waits are needed: the run's task can end while the model is still busy with the
        // summary and title.
        finish(run);
        finishFollowUps(model);
    }

    void finishFollowUps(RecordingWork &model)
    {
        // The model's own busy state is the condition, so this must not be used while a transcript
        // waits to be saved: the model then stays busy.
        ASSERT_TRUE(settleUntil([&] { return !model.busy(); }));
    }

    // Alternates between handling events and moving the fake clock, so replies arrive and timed
    // waits run out without real waiting. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void finish(const test::StartedTask<void> &run)
    {
        // 400 rounds of 250 ms allow a run 100 s of fake time. A pause of 2 s before a chunk is
        // sent again takes eight rounds, and a run that hangs still ends the loop.
        for (int round = 0; round < 400 && !run.isFinished(); ++round) {
            test::processEventsUntil([&] { return run.isFinished(); }, 20);
            clock().advance(std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(run.isFinished());
    }

    // Returns copies in the order the server lists its requests, which the tests read as arrival
    // order. It covers the whole test, so later cases skip what earlier ones sent.
    QList<test::RecordedRequest> uploadsTo(const QByteArray &path) const
    {
        QList<test::RecordedRequest> uploads;
        for (const test::RecordedRequest &request : server.requests()) {
            if (request.path == path)
                uploads.append(request);
        }
        return uploads;
    }

    // An empty list after a run means that it removed its temporary folder, whether it succeeded,
    // failed or was cancelled.
    static QStringList chunkFoldersLeft()
    {
        return QDir(ChunkFolder::parentFolder()).entryList({QStringLiteral("AudioChunks-*")}, QDir::Dirs);
    }

    // The model remembered for the run's transcript message, once the room delivers it.
    QString storedModelName(RecordingWork &model)
    {
        // Looks the message up anew on each call, because the room may not exist yet and its
        // messages arrive later. No room and no transcript message both give an empty result.
        const auto transcript = [&]() -> std::optional<Message> {
            if (!model.chatRoomService())
                return std::nullopt;
            for (const Message &message : model.chatRoomService()->messages()) {
                if (message.analysisType == AnalysisType::transcription)
                    return message;
            }
            return std::nullopt;
        };
        test::processEventsUntil(
            [&] {
                // The clock moves inside the condition, so each poll also lets timed work in the
                // store or the room go on.
                clock().advance(std::chrono::milliseconds(100));
                return transcript().has_value();
            },
            2000);
        const std::optional<TranscriptOrigin> origin =
            transcript() ? TranscriptOrigin::recalled(transcript()->id) : std::nullopt;
        // A wait that ran out or an origin that was not remembered gives a text that matches no
        // model name, so the caller's comparison fails readably.
        return origin ? origin->modelName : QStringLiteral("(none)");
    }

    // GoogleTest builds a new fixture for each test, so the list starts empty per test, but it
    // keeps growing over the cases inside one.
    RecordedStore recordings;
};

// The run alone: let go of by whoever started it, it keeps itself alive,
// publishes its progress as one value and gives its transcript, storing
// nothing itself; cancelled, it gives none and publishes nothing more.
TEST_F(TranscriptionRunTest, ARunLetGoOfGoesOnPublishesItsProgressAndGivesItsTranscriptUnstored)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    // Both endings use 1800 s, which is cut into three chunks of 600 s, so the same run is seen
    // once finishing and once being stopped with uploads open.
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "to its end");
        const Recording recording =
            recordingOf(cancelled ? QStringLiteral("stopped") : QStringLiteral("alone"), 1800, 1000);
        const int requestsBefore = server.requestCount();
        // Silence leaves the three uploads unanswered, so the run is surely still waiting when it
        // is cancelled. Otherwise each chunk gets the same text, which makes the joined result
        // independent of arrival order.
        if (cancelled)
            server.setFallbackReply(FakeReply::silence());
        else
            for (int chunk = 0; chunk < 3; ++chunk)
                server.enqueue(transcriptReply(QStringLiteral("part")));
        QList<TranscriptionRun::Progress> published;
        // The progress already on show is handed to the run, which changes its step and leaves the
        // rest alone. Setting isTranscribing beforehand makes that visible in the first published
        // value.
        TranscriptionRun::Progress shown;
        shown.isTranscribing = true;
        shown.step = QStringLiteral("shown before");
        auto run = std::make_shared<TranscriptionRun>(
            services().workflowServices(), std::make_shared<LabelledChunks>(), 60, shown,
            [&published](const TranscriptionRun::Progress &progress) { published.append(progress); });
        test::StartedTask<TranscriptionRun::Outcome> running =
            start(run->run(RecordingFiles::pathOf(recording.fileName), recording.duration));
        // A weak pointer watches the run without keeping it alive, so once `run` is reset only the
        // run's own hold can prevent its end.
        const std::weak_ptr<TranscriptionRun> alive = run;
        run.reset();
        ASSERT_FALSE(alive.expired()) << "kept alive while it runs";
        ASSERT_TRUE(test::processEventsUntil([&] { return !published.isEmpty(); }));
        EXPECT_EQ(published.first().step, QStringLiteral("Starting chunk processing..."));
        EXPECT_TRUE(published.first().isTranscribing) << "what the run does not change stays as shown";
        if (cancelled) {
            // The server counts requests over both cases, hence the three uploads are added to the
            // count taken at the start of this one.
            ASSERT_TRUE(server.waitForRequests(requestsBefore + 3));
            // Counted immediately before cancelling; equality afterwards proves that neither the
            // cancel itself nor the ending run published a value.
            const qsizetype before = published.size();
            alive.lock()->cancel();
            const TranscriptionRun::Outcome outcome = running.result();
            EXPECT_FALSE(outcome.transcript);
            EXPECT_EQ(published.size(), before) << "nothing is published once cancelled";
            // The silent replies still hold their connections open, so they are closed before the
            // test leaves this case.
            server.closeConnections();
        } else {
            const TranscriptionRun::Outcome outcome = running.result();
            EXPECT_EQ(outcome.transcript, QStringLiteral("part part part"));
            EXPECT_EQ(outcome.doneStep, QStringLiteral("Transcription complete"));
            ASSERT_TRUE(outcome.origin);
            EXPECT_EQ(outcome.origin->modelName, QStringLiteral("OpenAI Transcribe"));
            EXPECT_DOUBLE_EQ(published.last().fraction, 1.0);
            EXPECT_EQ(published.last().totalChunks, 3);
        }
        // Checked after each ending: a completed run hands its transcript to the caller, and no
        // chat room may exist because of it.
        EXPECT_TRUE(test::runTask(services().store().getDocuments(store::Query(QStringLiteral("chatrooms"))))
                        .documents()
                        .empty())
            << "storing is not the run's";
        EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    }
}

// Places cases on and just past the limits. OpenAI sends 600 s whole but cuts 600.5 s into chunks
// at 0 and 600. A file of 20 x 1024 x 1024 = 20,971,520 bytes still goes whole, while one byte
// more switches to chunks, and 300 s then makes just one, at 0. Groq takes 900 s in a single
// upload.
TEST_F(TranscriptionRunTest, DurationAndSizeThresholdsPickTheSpecifiedPath)
{
    struct Case
    {
        const char *service;
        double duration;
        qint64 bytes;
        QByteArray path;
        QStringList uploads; // what each upload carried, in chunk order
        // Not always the text of the setting: choosing "Groq Whisper Large v3 Turbo" is remembered
        // as "Groq Whisper V3 Turbo".
        const char *madeBy;  // the model the transcript message names
    } cases[] = {
        {"OpenAI", 600.0, 1000, openAIPath, {QStringLiteral("whole")}, "OpenAI Transcribe"},
        {"OpenAI",
         600.5,
         1000,
         openAIPath,
         {QStringLiteral("chunk@0"), QStringLiteral("chunk@600")},
         "OpenAI Transcribe"},
        {"OpenAI", 300, 20'971'520, openAIPath, {QStringLiteral("whole")}, "OpenAI Transcribe"},
        {"OpenAI", 300, 20'971'521, openAIPath, {QStringLiteral("chunk@0")}, "OpenAI Transcribe"},
        {"Groq Whisper V3 Large", 900, 1000, groqPath, {QStringLiteral("whole")}, "Groq Whisper V3 Large"},
        {"Groq Whisper Large v3 Turbo",
         600.0,
         20'971'520,
         groqPath,
         {QStringLiteral("whole")},
         "Groq Whisper V3 Turbo"},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2 s, %3 bytes")
                         .arg(QLatin1String(c.service))
                         .arg(c.duration)
                         .arg(c.bytes)
                         .toStdString());
        services().transcriptionSettings().setSelectedModel(QString::fromLatin1(c.service));
        const Recording recording = recordingOf(QStringLiteral("rec-%1").arg(++caseNumber), c.duration, c.bytes);
        // Earlier cases used the same path, so this count marks where the uploads of the present
        // case begin.
        const qsizetype before = uploadsTo(c.path).size();
        // Exactly one reply is queued per expected upload, before the run starts, so no upload
        // meets an empty queue.
        for (qsizetype upload = 0; upload < c.uploads.size(); ++upload)
            server.enqueue(transcriptReply(QStringLiteral("part%1").arg(upload)));
        auto model = modelFor(recording);

        runToEnd(*model);

        const QList<test::RecordedRequest> uploads = uploadsTo(c.path).mid(before);
        ASSERT_EQ(uploads.size(), c.uploads.size());
        QStringList carried;
        for (const test::RecordedRequest &upload : uploads) {
            const QByteArray bytes = uploadedBytes(upload);
            // A file sent whole holds zero bytes and gets the word "whole"; a chunk keeps its
            // label, which shows where the cut was made.
            carried.append(bytes.startsWith("chunk@") ? QString::fromLatin1(bytes) : QStringLiteral("whole"));
        }
        // Chunks may arrive in either order. Sorting as text is enough here, as "chunk@0" comes
        // before "chunk@600".
        carried.sort();
        EXPECT_EQ(carried, c.uploads);
        if (c.uploads.first() == QLatin1String("whole")) {
            // A recording sent untouched keeps its own file name; cut chunks are not held to that.
            EXPECT_EQ(uploadedFileName(uploads.first()), recording.fileName);
        }
        EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
        EXPECT_FALSE(model->isTranscribing());
        EXPECT_FALSE(model->isProcessingChunks());
        ASSERT_TRUE(model->transcriptionText().has_value());
        ASSERT_FALSE(recordings.updated.isEmpty());
        // The transcript passed on for the recording list must be the one the model shows, not
        // just any text.
        EXPECT_EQ(recordings.updated.last().transcription, model->transcriptionText());
        EXPECT_EQ(storedModelName(*model), c.madeBy);
    }
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

TEST_F(TranscriptionRunTest, ChunksFinishingInReverseAreJoinedInChunkOrder)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("long"), 1800, 1000));
    // The first upload to arrive is answered last.
    server.enqueue(gatedTranscriptReply(QStringLiteral("second"), "A0"));
    // Gates are named by the order they open. The third upload is answered at once, the second
    // when "first" opens and the first when "second" opens, so the answers finish in reverse of
    // arrival.
    server.enqueue(gatedTranscriptReply(QStringLiteral("first"), "A1"));
    server.enqueue(transcriptReply(QStringLiteral("A2")));
    QList<QString> steps;
    // Connected before the run starts, since the very first step is checked too.
    QObject::connect(model.get(), &RecordingWork::currentTranscriptionStepChanged, model.get(),
                     [&] { steps.append(model->currentTranscriptionStep()); });

    test::StartedTask<void> run = start(model->runTranscription());
    // No gate opens until all three uploads are in; otherwise a late upload could change which
    // answer finishes last.
    ASSERT_TRUE(server.waitForRequests(3));
    // One chunk of three brings the progress to about 0.33 and two to about 0.67. Waiting for 0.3
    // and then 0.6 proves that one answer was taken in before the next is let go.
    ASSERT_TRUE(test::processEventsUntil([&] { return model->transcriptionProgress() > 0.3; }));
    server.release(QStringLiteral("first"));
    ASSERT_TRUE(test::processEventsUntil([&] { return model->transcriptionProgress() > 0.6; }));
    server.release(QStringLiteral("second"));
    finish(run);
    finishFollowUps(*model);

    // Which chunk each answer went to follows from what its upload carried.
    const QList<test::RecordedRequest> uploads = uploadsTo(openAIPath);
    ASSERT_EQ(uploads.size(), 3);
    QStringList byChunk(3);
    for (int arrival = 0; arrival < 3; ++arrival) {
        // "chunk@1200" without its first six characters is 1200, and 1200 / 600 gives chunk 2.
        // Answers are named by arrival, so this maps each one to its place in the recording.
        const int chunk = uploadedBytes(uploads[arrival]).mid(6).toInt() / 600;
        byChunk[chunk] = QStringLiteral("A%1").arg(arrival);
    }
    // If answers were joined as they finished, the order would differ from the one rebuilt from
    // the labels.
    EXPECT_EQ(model->transcriptionText(), byChunk.join(QLatin1Char(' ')));
    EXPECT_EQ(steps.first(), QStringLiteral("Starting chunk processing..."));
    // The whole run's progress: chunks and time, never one chunk's own.
    EXPECT_TRUE(steps.contains(QStringLiteral("0 of 3 chunks transcribed · 0:00:00 of 0:30:00")));
    // The time shown counts finished chunks, 10 minutes each, so it follows how many are done and
    // not which one finished.
    EXPECT_TRUE(steps.contains(QStringLiteral("1 of 3 chunks transcribed · 0:10:00 of 0:30:00")));
    EXPECT_TRUE(steps.contains(QStringLiteral("2 of 3 chunks transcribed · 0:20:00 of 0:30:00")));
    EXPECT_EQ(steps.last(), QStringLiteral("Transcription complete"));
    EXPECT_EQ(model->totalChunks(), 3);
    EXPECT_DOUBLE_EQ(model->transcriptionProgress(), 1.0);
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

TEST_F(TranscriptionRunTest, AGroqRunOnALargeFileSendsOneReencodedCopy)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    // The helper creates an empty .m4a file that is not used; the record is then pointed at a WAV
    // file written with real sound.
    Recording recording = recordingOf(QStringLiteral("big"), 1300, 0);
    recording.fileName = QStringLiteral("big.wav");
    // 120 s of 44.1 kHz stereo: just over 20 MiB.
    test::writeSineWav(RecordingFiles::pathOf(recording.fileName), 44100, 2, 120);
    ASSERT_GT(QFileInfo(RecordingFiles::pathOf(recording.fileName)).size(), 20'971'520);
    server.enqueue(transcriptReply(QStringLiteral("a tone")));
    auto model = modelFor(recording);
    // Listed before the run, so that afterwards an equal listing proves the re-encoded copy was
    // deleted without being disturbed by files of other programs that were already there.
    const QStringList tempBefore = QDir::temp().entryList({QStringLiteral("*.m4a")});

    runToEnd(*model);

    const QList<test::RecordedRequest> uploads = uploadsTo(groqPath);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploadedFileName(uploads.first()).endsWith(QStringLiteral(".m4a")));
    // The different name and the small size together show that the copy was uploaded and not the
    // WAV file itself.
    EXPECT_NE(uploadedFileName(uploads.first()), recording.fileName);
    EXPECT_LT(uploadedBytes(uploads.first()).size(), 2 * 1024 * 1024);
    EXPECT_EQ(model->transcriptionText(), QStringLiteral("a tone"));
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("*.m4a")}), tempBefore);
}

// A status of 413, or a 400 whose message says the entity is too large, raises the alert and
// leaves the step text alone. Other failures raise no alert and appear in the step text and the
// log.
TEST_F(TranscriptionRunTest, RefusalsAsTooLargeRaiseTheAlertAndOtherFailuresAreShown)
{
    struct Case
    {
        const char *service;
        double duration;
        FakeReply reply;
        bool alert;
        const char *step;
        // The log text also shows which path was taken: Groq at 60 s reports a direct
        // transcription, while at 900 s it reports through a different one. Alert cases leave this
        // and the step unread.
        const char *log;
    } cases[] = {
        {"OpenAI", 60, FakeReply::body(413, "{\"error\":{\"message\":\"too big\"}}"), true, "", ""},
        {"Groq Whisper V3 Large", 60, FakeReply::body(400, "{\"error\":{\"message\":\"Request Entity Too Large\"}}"),
         true, "", ""},
        {"OpenAI", 60, FakeReply::body(500, "{\"error\":{\"message\":\"busy\"}}"), false,
         "Transcription failed: ", "Error in OpenAI direct transcription: "},
        {"Groq Whisper V3 Large", 60, FakeReply::body(500, "{\"error\":{\"message\":\"busy\"}}"), false,
         "Transcription failed: ", "Error in Groq direct transcription: "},
        {"Groq Whisper V3 Large", 900, FakeReply::body(500, "{\"error\":{\"message\":\"busy\"}}"), false,
         "Transcription failed: ", "Error in Groq transcription: "},
    };
    int caseNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        // Created anew for each case, so a line logged by an earlier case cannot satisfy the check
        // of this one.
        LogCapture log;
        services().transcriptionSettings().setSelectedModel(QString::fromLatin1(c.service));
        auto model = modelFor(recordingOf(QStringLiteral("refused-%1").arg(++caseNumber), c.duration, 1000));
        // A known text put in beforehand makes it visible that an alert leaves the step as it was.
        model->setCurrentTranscriptionStep(QStringLiteral("before"));
        server.enqueue(c.reply);

        runToEnd(*model);

        EXPECT_EQ(model->showFileTooLargeAlert(), c.alert);
        EXPECT_FALSE(model->isTranscribing());
        EXPECT_FALSE(model->transcriptionText().has_value());
        if (c.alert) {
            EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("before"));
        } else {
            EXPECT_TRUE(model->currentTranscriptionStep().startsWith(QLatin1String(c.step)));
            // A count of one catches an error that gets the same prefix again while it is passed
            // upwards.
            EXPECT_EQ(model->currentTranscriptionStep().count(QLatin1String(c.step)), 1)
                << "said once: " << model->currentTranscriptionStep().toStdString();
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log)));
        }
    }
    // Checked after all cases, because no refusal of either kind may hand a recording on for
    // updating.
    EXPECT_TRUE(recordings.updated.isEmpty());
}

TEST_F(TranscriptionRunTest, AChoiceWithoutAKeyFailsAtOnceSayingWhereToSetIt)
{
    qputenv("QUORVEL_GROQ_KEY", "");
    // SetUp wrote keys for the fake server into this file, so it has to go as well before a
    // service counts as having none.
    QFile::remove(ProviderSettings::defaultConfigFilePath());
    struct Case
    {
        const char *service;
        // The message names the provider, not the chosen model: "Groq Whisper V3 Large" must be
        // reported as "Groq".
        const char *named;
    } cases[] = {{"OpenAI", "OpenAI"}, {"Groq Whisper V3 Large", "Groq"}};
    int caseNumber = 0;
    for (const Case &c : cases) {
        services().transcriptionSettings().setSelectedModel(QString::fromLatin1(c.service));
        auto model = modelFor(recordingOf(QStringLiteral("keyless-%1").arg(++caseNumber), 60, 1000));

        runToEnd(*model);

        EXPECT_EQ(model->currentTranscriptionStep(),
                  QStringLiteral("Setup failed: No key is set for %1 transcription. Enter it in Settings > Models, or "
                                 "turn on On-device transcription there.")
                      .arg(QLatin1String(c.named)));
        EXPECT_FALSE(model->isTranscribing());
    }
    // The missing key is noticed before anything is sent, so not even one attempt reaches the
    // server.
    EXPECT_EQ(server.requestCount(), 0);
}

// On a fresh install (the switch never set) runs stay on this computer,
// with or without keys: a key set for summaries never sends a recording's
// audio away. With no speech model installed, the run says so instead of
// asking for a key, and the switch shows on.
TEST_F(TranscriptionRunTest, AFreshInstallTranscribesOnThisComputerWhateverKeysAreSet)
{
    const WorkflowServices graph = services().workflowServices();
    for (const bool keysSet : {false, true}) {
        SCOPED_TRACE(keysSet ? "every service's key set" : "no key set");
        if (keysSet)
            FakeProviderSettings::writeConfigFile(server);
        else
            QFile::remove(ProviderSettings::defaultConfigFilePath());
        // SetUp stored "off" for this switch. The stored value is removed before the new settings
        // object is made, so it cannot pick that choice up.
        Environment::current().preferences().remove(QStringLiteral("defaultLocalModel"));
        ModelSettings freshInstall;
        // The same services as the fixture's, with only the model settings replaced. The values
        // are given by position, so a change in the order of the members has to be repeated here.
        const WorkflowServices fresh{graph.notifications,
                                     graph.modelPreferences,
                                     freshInstall,
                                     graph.modelCoordinator,
                                     graph.transcriptionSettings,
                                     graph.users,
                                     graph.recordings,
                                     graph.recordingMirror,
                                     graph.store,
                                     graph.secrets,
                                     graph.objects};
        EXPECT_TRUE(freshInstall.defaultLocalModel());
        // Checked directly as well as through the run below, so a wrong choice is told apart from
        // a failure later in the setup.
        EXPECT_EQ(TranscriptionRun::chooseProvider(fresh).kind, TranscriptionProvider::Kind::OnDevice);

        QTemporaryDir emptyModels;
        const QByteArray previous = qgetenv("QUORVEL_MODELS_DIR");
        qputenv("QUORVEL_MODELS_DIR", QFile::encodeName(emptyModels.path()));
        // Built by hand instead of with modelFor(), which would pass the fixture's services and
        // with them the switch that is turned off.
        RecordingWork model(RecordingSource::local(recordingOf(QStringLiteral("fresh"), 60, 1000)), fresh, &recordings);
        model.setSession(services().sessions().session());
        runToEnd(model);
        // Restored before the checks. A failed ASSERT inside runToEnd() leaves only that helper,
        // so this line is still reached and later tests do not get the temporary folder.
        qputenv("QUORVEL_MODELS_DIR", previous);

        EXPECT_TRUE(
            model.currentTranscriptionStep().startsWith(QStringLiteral("Setup failed: No on-device speech model")))
            << model.currentTranscriptionStep().toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranscriptionRunTest, AMissingFileIsASetupFailure)
{
    Recording recording = recordingOf(QStringLiteral("gone"), 60, 10);
    // The file is made and then deleted, so the recording itself is valid and its missing audio is
    // the only thing wrong.
    QFile::remove(RecordingFiles::pathOf(recording.fileName));
    auto model = modelFor(recording);
    LogCapture log;

    runToEnd(*model);

    EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Setup failed: Audio file not available"));
    EXPECT_TRUE(model->loadError());
    // The log names the missing path, while the step shown to the user stays short.
    EXPECT_TRUE(log.contains(QStringLiteral("Local audio file not found at: ")));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TranscriptionRunTest, OnDeviceWithoutAnInstalledModelSaysHowToInstallOne)
{
    QTemporaryDir emptyModels;
    const QByteArray previous = qgetenv("QUORVEL_MODELS_DIR");
    qputenv("QUORVEL_MODELS_DIR", QFile::encodeName(emptyModels.path()));
    // Turns the switch back on after SetUp turned it off; no key or server is involved from here
    // on.
    services().modelSettings().setDefaultLocalModel(true);
    struct Case
    {
        // 60 s and 900 s are both tried, so a short and a long recording must end in the same
        // message and leave no chunk folder behind.
        double duration;
        bool chunked;
    } cases[] = {{60, false}, {900, true}};
    int caseNumber = 0;
    for (const Case &c : cases) {
        auto model = modelFor(recordingOf(QStringLiteral("no-model-%1").arg(++caseNumber), c.duration, 1000));

        runToEnd(*model);

        EXPECT_TRUE(
            model->currentTranscriptionStep().startsWith(QStringLiteral("Setup failed: No on-device speech model")));
        // The folder the user named, not a source folder a package user lacks.
        EXPECT_TRUE(model->currentTranscriptionStep().contains(QStringLiteral("QUORVEL_MODELS_DIR names ")
                                                               + QDir::cleanPath(emptyModels.path())))
            << model->currentTranscriptionStep().toStdString();
        EXPECT_FALSE(model->currentTranscriptionStep().contains(QStringLiteral("source folder")));
        EXPECT_FALSE(model->isTranscribing());
        EXPECT_FALSE(model->isProcessingChunks());
    }
    qputenv("QUORVEL_MODELS_DIR", previous);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

// The chunk each upload carried (LabelledChunks), by arrival.
QList<int> chunksOf(const QList<test::RecordedRequest> &uploads)
{
    // Only for runs that were cut into chunks: an upload without a label has no number to read, so
    // toInt() gives 0 and it would pass for chunk 0.
    QList<int> chunks;
    for (const test::RecordedRequest &upload : uploads)
        chunks.append(uploadedBytes(upload).mid(6).toInt() / 600);
    return chunks;
}

// The transcript of answers given by arrival: each chunk's text is the
// answer to its last upload.
QString answeredTranscript(const QList<int> &chunks, int count, const QString &prefix)
{
    // `count` must be greater than every chunk number, since each one is used as an index. With
    // arrivals {0, 1, 2, 0} and prefix "A", place 0 first gets "A0" and then "A3", giving "A3 A1
    // A2".
    QStringList texts(count);
    for (int arrival = 0; arrival < chunks.size(); ++arrival)
        texts[chunks[arrival]] = prefix + QString::number(arrival);
    return texts.join(QLatin1Char(' '));
}

// One chunk's upload meets the service's trouble once: it is sent again and
// the transcript is whole, summarised as any other.
TEST_F(TranscriptionRunTest, AChunkTheServiceFailsOnceIsSentAgainAndTheTranscriptIsWhole)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("once"), 1800, 1000));
    // The first upload to arrive gets the failure, whichever chunk it is. The good answers are
    // numbered from 1, so that each number equals the position at which its upload arrives.
    server.enqueue(FakeReply::body(500, "{\"error\":{\"message\":\"busy\"}}"));
    for (int answer = 1; answer <= 3; ++answer)
        server.enqueue(transcriptReply(QStringLiteral("A%1").arg(answer)));
    LogCapture log;

    runToEnd(*model);

    const QList<int> chunks = chunksOf(uploadsTo(openAIPath));
    // Three chunks and one repeat. The pause of 2 s on the fake clock lets the other two uploads
    // arrive first, which puts the repeat last.
    ASSERT_EQ(chunks.size(), 4);
    EXPECT_EQ(chunks[3], chunks[0]) << "the failed chunk is the one sent again";
    // The console counts chunks from 1, as "Processing chunk" and the progress do.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Chunk %1 is sent again in 2 s after: OpenAIAPI (code 500)").arg(chunks[0] + 1)))
        << log.lines().join(u'\n').toStdString();
    // The failed arrival 0 is overwritten by arrival 3, so its text never shows up in the expected
    // transcript.
    QString expected = answeredTranscript(chunks, 3, QStringLiteral("A"));
    EXPECT_EQ(model->transcriptionText(), expected);
    EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    EXPECT_TRUE(model->transcriptGapNotice().isEmpty());
    // Four requests were uploads, so anything beyond them comes from the follow-ups of a complete
    // transcript.
    EXPECT_GT(server.requestCount(), 4) << "the summary follows";
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

// A chunk that fails for good leaves a gap that says where it is; nothing
// is summarised from the gapped transcript unannounced; only the missing
// chunk is sent again on request, and the whole transcript then goes on.
TEST_F(TranscriptionRunTest, AChunkThatFailsForGoodLeavesAGapThatIsTranscribedAgainAlone)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("gapped"), 1800, 1000));
    // A status of 400 is not tried again, unlike the 500 in the test above, so the chunk that
    // arrives first stays missing.
    server.enqueue(FakeReply::body(400, "{\"error\":{\"message\":\"unreadable\"}}"));
    server.enqueue(transcriptReply(QStringLiteral("B1")));
    server.enqueue(transcriptReply(QStringLiteral("B2")));

    runToEnd(*model);

    const QList<int> chunks = chunksOf(uploadsTo(openAIPath));
    ASSERT_EQ(chunks.size(), 3);
    const int missing = chunks[0];
    // Minutes are padded to two digits: chunk 1 gives "[Not transcribed: 0:10:00 to 0:20:00]" and
    // chunk 0 gives "0:00:00 to 0:10:00".
    const QString gap = QStringLiteral("[Not transcribed: 0:%1:00 to 0:%2:00]")
                            .arg(missing * 10, 2, 10, QLatin1Char('0'))
                            .arg(missing * 10 + 10, 2, 10, QLatin1Char('0'));
    QStringList texts(3);
    texts[chunks[1]] = QStringLiteral("B1");
    texts[chunks[2]] = QStringLiteral("B2");
    texts[missing] = gap;
    EXPECT_EQ(model->transcriptionText(), texts.join(QLatin1Char(' ')));
    EXPECT_EQ(model->currentTranscriptionStep(),
              QStringLiteral("Completed with some errors. Partial transcription saved."));
    // The opening "[Not transcribed: " is 18 characters long, and so is a range such as "0:10:00
    // to 0:20:00", so this cuts out the bare time range.
    EXPECT_TRUE(model->transcriptGapNotice().contains(gap.mid(18, 18))) << model->transcriptGapNotice().toStdString();
    EXPECT_TRUE(model->canRedoMissingParts());
    EXPECT_EQ(server.requestCount(), 3) << "no summary or action items asked from a transcript with a gap";

    // Asked for anyway, the summary's model is told of the gap and never reads it.
    server.enqueue(FakeReply::stream().sendEvent(test::chatDelta(QStringLiteral("Partial."))).sendEvent("[DONE]"));
    test::StartedTask<void> summary = start(model->generateSummaryAndTitle(model->transcriptionText()));
    finish(summary);
    // The first three requests were the chunk uploads; the rest belong to the summary asked for
    // here.
    const QList<test::RecordedRequest> asked = server.requests().mid(3);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().body.contains("could not be transcribed (" + gap.mid(18, 18).toUtf8() + ")"))
        << asked.first().body.constData();
    // The marker is meant for the reader of the transcript. None of the requests may carry it, or
    // the model could treat it as something that was said.
    for (const test::RecordedRequest &request : asked)
        EXPECT_FALSE(request.body.contains("[Not transcribed")) << request.body.constData();
    // Taken after the requested summary has ended, so its requests do not count as follow-ups of
    // the repeated run.
    const int beforeRedo = server.requestCount();

    server.enqueue(transcriptReply(QStringLiteral("again")));
    // Passing in the gapped transcript is what lets the run keep the finished texts and send only
    // the part that is marked as missing.
    test::StartedTask<void> redo = start(model->runTranscription(model->transcriptionText()));
    finish(redo);
    finishFollowUps(*model);

    const QList<test::RecordedRequest> uploads = uploadsTo(openAIPath);
    ASSERT_EQ(uploads.size(), 4) << "only the missing chunk is sent again";
    EXPECT_EQ(chunksOf(uploads).last(), missing);
    texts[missing] = QStringLiteral("again");
    EXPECT_EQ(model->transcriptionText(), texts.join(QLatin1Char(' ')));
    EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    EXPECT_TRUE(model->transcriptGapNotice().isEmpty());
    EXPECT_FALSE(model->canRedoMissingParts());
    // One of the new requests is the repeated chunk, so there must be at least one more for the
    // summary.
    EXPECT_GT(server.requestCount(), beforeRedo + 1) << "the whole transcript is summarised";
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

TEST_F(TranscriptionRunTest, OnlyFailedChunksAreAFailedRunAndNothingIsStored)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    // 1200 s makes exactly two chunks and both are refused, so no text is left to join and the run
    // fails as a whole instead of leaving a transcript made of gaps.
    auto model = modelFor(recordingOf(QStringLiteral("failing"), 1200, 1000));
    // Refusals a later try would meet again: no chunk is sent twice.
    server.enqueue(FakeReply::body(400, "{\"error\":{\"message\":\"bad file\"}}"));
    server.enqueue(FakeReply::body(400, "{\"error\":{\"message\":\"bad file\"}}"));

    runToEnd(*model);

    EXPECT_EQ(model->currentTranscriptionStep(),
              QStringLiteral("Transcription failed: No usable transcription was generated"));
    EXPECT_FALSE(model->isProcessingChunks());
    EXPECT_FALSE(model->transcriptionText().has_value());
    EXPECT_TRUE(recordings.updated.isEmpty());
    EXPECT_EQ(server.requestCount(), 2); // no summary asked for: nothing was stored
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
}

TEST_F(TranscriptionRunTest, CancelEndsTheRunAtOnceAndASecondRunWaitsForItsEnd)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("cancelled"), 1800, 1000));
    // With no answer ever coming, the run can end only through the cancel.
    server.setFallbackReply(FakeReply::silence());

    test::StartedTask<void> run = start(model->runTranscription());
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(model->isProcessingChunks());
    model->cancelTranscription();

    // Read directly after the cancel, before further events are handled: the model clears what it
    // shows at once and does not wait for the run's task to wind down.
    EXPECT_FALSE(model->isTranscribing());
    EXPECT_FALSE(model->isProcessingChunks());
    EXPECT_TRUE(model->isTranscriptionCancelled());
    EXPECT_TRUE(model->currentTranscriptionStep().isEmpty()) << "no progress of the stopped run stays";
    EXPECT_EQ(model->transcriptionProgress(), 0.0);
    EXPECT_EQ(model->totalChunks(), 0);
    EXPECT_EQ(model->currentChunkIndex(), 0);
    // The task itself ends a little later, and only then can the chunk folder be expected to be
    // gone.
    ASSERT_TRUE(test::processEventsUntil([&] { return run.isFinished(); }));
    EXPECT_FALSE(model->transcriptionText().has_value());
    EXPECT_TRUE(recordings.updated.isEmpty());
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    server.closeConnections();
}

// Deleting the recording stops its run as Cancel does: the answers that
// still arrive are dropped, nothing is stored or summarised, and the run's
// chunk files go. A transcript already being stored when the delete lands is
// followed by nothing.
TEST_F(TranscriptionRunTest, DeletingTheRecordingStopsItsRunAndStoresNothingForIt)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    QObject window;
    const Recording recording = recordingOf(QStringLiteral("deleted"), 1800, 1000);
    // The work comes from the services' registry, because the deletion below is given only the
    // recording's source and must find the run through the services.
    RecordingWork &work = services().workflows().registry().hold(RecordingSource::local(recording), &window);
    work.setChunkExporter(std::make_shared<LabelledChunks>());
    // All three replies wait on one gate, so a single release later lets them arrive together.
    for (int chunk = 0; chunk < 3; ++chunk)
        server.enqueue(gatedTranscriptReply(QStringLiteral("answer"), "late"));

    test::StartedTask<void> run = start(work.runTranscription());
    ASSERT_TRUE(server.waitForRequests(3));
    // Confirms that the run had files to clean up; without this the empty listing further down
    // would prove little.
    ASSERT_EQ(chunkFoldersLeft().size(), 1);
    test::runTask(services().recordings().deleteRecording(RecordingSource::local(recording)));

    EXPECT_FALSE(work.isTranscribing());
    EXPECT_FALSE(work.isProcessingChunks());
    EXPECT_TRUE(work.currentTranscriptionStep().isEmpty());
    ASSERT_TRUE(test::processEventsUntil([&] { return run.isFinished(); }));
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    // Opened only after the run has ended, to show that answers arriving late change nothing.
    server.release(QStringLiteral("answer"));
    EXPECT_TRUE(settleUntil([&] { return !work.busy(); }));
    EXPECT_FALSE(work.transcriptionText().has_value());
    // The value may be unknown, which counts as no transcript here.
    EXPECT_FALSE(work.hasTranscription().value_or(false));
    EXPECT_EQ(server.requestCount(), 3) << "no summary of a deleted recording";
    server.closeConnections();

    // The run had ended and its transcript was on its way to the store.
    auto storing = modelFor(recordingOf(QStringLiteral("stored-while-deleted"), 60, 1000));
    server.enqueue(transcriptReply(QStringLiteral("Deleted meanwhile.")));
    // The deletion is placed inside the signal that announces the new text, which is after the
    // answer has come in and before storing is done. The comparison keeps other text changes from
    // triggering it.
    QObject::connect(storing.get(), &RecordingWork::currentTextChanged, storing.get(), [&] {
        if (storing->currentText() == QStringLiteral("Deleted meanwhile."))
            storing->endForDeletedRecording();
    });
    runToEnd(*storing);
    EXPECT_FALSE(storing->transcriptionText().has_value());
    EXPECT_TRUE(storing->currentTranscriptionStep().isEmpty());
    EXPECT_FALSE(storing->hasUnsavedTranscript());
    // The recording may be passed on for other reasons, so the entries are checked for a
    // transcript instead of expecting an empty list.
    EXPECT_TRUE(std::none_of(recordings.updated.cbegin(), recordings.updated.cend(), [](const Recording &listed) {
        return listed.transcription.has_value();
    })) << "the deleted recording is not listed again with its transcript";
    // The first part sent three uploads and this one sent one; a fifth request would be a summary.
    EXPECT_EQ(server.requestCount(), 4) << "no summary of a deleted recording";
    test::letWaitsEnd(clock());
}

// A cancelled run still holds its place until its task has ended, so two runs never work on one
// model at the same time.
TEST_F(TranscriptionRunTest, ASecondTranscribeWhileARunIsUnderWayStartsNothing)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("twice"), 60, 1000));
    server.enqueue(gatedTranscriptReply(QStringLiteral("go"), "B0"));

    test::StartedTask<void> first = start(model->runTranscription());
    ASSERT_TRUE(server.waitForRequests(1));
    test::StartedTask<void> second = start(model->runTranscription());
    // Finished without any events being handled in between: the refusal comes before the call
    // waits for anything.
    EXPECT_TRUE(second.isFinished());
    model->cancelTranscription();
    // Cancelled but still ending: a new run is still refused.
    test::StartedTask<void> third = start(model->runTranscription());
    EXPECT_TRUE(third.isFinished());
    EXPECT_FALSE(model->isTranscribing());
    server.release(QStringLiteral("go"));
    ASSERT_TRUE(test::processEventsUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(uploadsTo(openAIPath).size(), 1);
    // The answer let through after the cancel is dropped and does not become the transcript.
    EXPECT_FALSE(model->transcriptionText().has_value());
}

// The transcript is the run's result: "Transcription complete" shows once it
// is stored, while the summary and title are still being written.
TEST_F(TranscriptionRunTest, TheRunIsCompleteOnceItsTranscriptIsStoredAndTheSummaryFollows)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("stored-first"), 60, 1000));
    server.enqueue(transcriptReply(QStringLiteral("We ship on Monday.")));
    // The gate holds the summary back, which keeps the model in the state between a stored
    // transcript and a finished summary for as long as the checks need.
    server.enqueue(FakeReply::stream()
                       .waitFor(QStringLiteral("summary"))
                       .sendEvent(test::chatDelta(QStringLiteral("Shipping on Monday.")))
                       .sendEvent("[DONE]"));

    test::StartedTask<void> run = start(model->runTranscription());
    // The wait ends as soon as the step shows completion. runToEnd() would not do, as it waits for
    // the summary that is still held behind its gate.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            clock().advance(std::chrono::milliseconds(100));
            return model->currentTranscriptionStep() == QStringLiteral("Transcription complete");
        },
        5000))
        << model->currentTranscriptionStep().toStdString();
    EXPECT_EQ(model->transcriptionText(), QStringLiteral("We ship on Monday."));
    EXPECT_FALSE(model->isTranscribing());
    EXPECT_TRUE(model->isGeneratingSummaryAndTitle()) << "the summary has its own busy state";
    // Busy covers the follow-ups too, while isTranscribing is already false, so the two must not
    // be used for one another.
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(storedModelName(*model), QStringLiteral("OpenAI Transcribe"));

    server.release(QStringLiteral("summary"));
    finish(run);
    finishFollowUps(*model);
    EXPECT_FALSE(model->isGeneratingSummaryAndTitle());
    ASSERT_TRUE(model->remoteRecording());
    // The summary reaches the stored recording and not just the screen.
    EXPECT_EQ(model->remoteRecording()->summary, QStringLiteral("Shipping on Monday."));
}

// A paid cloud run's transcript is never thrown away: stored it could not
// be, so it stays on screen and is saved again on request, without a second
// upload.
TEST_F(TranscriptionRunTest, ATranscriptThatCouldNotBeStoredStaysAndIsSavedAgain)
{
    services().transcriptionSettings().setSelectedModel(QStringLiteral("OpenAI"));
    auto model = modelFor(recordingOf(QStringLiteral("unsaved"), 60, 1000));
    // Without an account no chat can hold it.
    model->setSession(nullptr);
    server.enqueue(transcriptReply(QStringLiteral("We ship on Monday.")));

    test::StartedTask<void> run = start(model->runTranscription());
    // runToEnd() cannot be used here: an unsaved transcript keeps the model busy, so its second
    // wait would fail.
    finish(run);
    EXPECT_TRUE(model->hasUnsavedTranscript());
    EXPECT_EQ(model->currentText(), QStringLiteral("We ship on Monday."));
    EXPECT_TRUE(model->currentTranscriptionStep().startsWith(QStringLiteral("Transcription failed: ")));
    EXPECT_TRUE(model->busy()) << "kept while it waits to be saved";
    EXPECT_FALSE(model->transcriptionText().has_value());

    // The session has to be back before saving is tried again, or it would fail for the same
    // reason.
    model->setSession(services().sessions().session());
    model->saveTranscriptAgain();
    // Saving gives no task to wait for, so the end is seen from the model: nothing left unsaved
    // and a transcript in place.
    ASSERT_TRUE(test::processEventsUntil([&] { return !model->hasUnsavedTranscript() && model->transcriptionText(); }));
    finishFollowUps(*model);
    EXPECT_EQ(model->transcriptionText(), QStringLiteral("We ship on Monday."));
    EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    EXPECT_EQ(storedModelName(*model), QStringLiteral("OpenAI Transcribe"));
    // Still a single upload, so the second save used the text that was kept and did not transcribe
    // again.
    EXPECT_EQ(uploadsTo(openAIPath).size(), 1);
}

} // namespace
} // namespace quorvel
