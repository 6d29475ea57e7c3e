// Heavy speech tests: the on-device runs of a recording view model with the
// real speech model on a lecture spoken by espeak-ng.

#include "app/shell/AppServices.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderTest.h"
#include "platform/speech/SpokenAudio.h"
#include "support/WithServices.h"

#include "app/recording/RecordingDetailBox.h"
#include "support/AudioFixtures.h"
#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"
#include "workflows/SessionWorkflows.h"

#include "models/StorePaths.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/RecordingChatRooms.h"
#include "services/RecordingFiles.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/ChunkFolder.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "transcription/TranscriptOrigin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace quorvel {
namespace {

namespace spoken = test::spoken;

// One cycle of the fifteen sentences in each voice, with pauses, and the
// lecture: cycles end to end until it lasts at least twelve minutes.
struct Lecture
{
    // One pass over every voice; the first test measures the engine's own error rate on this
    // shorter file.
    QString cyclePath;
    QString cycleText;
    QString path;
    QString text;
    // Read back from the finished file. It stays 0 when speaking or joining failed, and callers
    // test for that before they use the rest.
    double duration = 0;
};

// Speaking the lecture is slow, so it is made on the first call and shared by every test in the
// process. A failed step returns the half-filled struct with `duration` still 0, and that result
// is kept as well: later calls do not try again.
const Lecture &lecture()
{
    // Declared before `made`, so the folder exists when the lambda writes into it. The files go
    // when the process ends, so tests must copy them, not move or change them.
    static QTemporaryDir folder;
    static const Lecture made = [] {
        Lecture lecture;
        QStringList voiceFiles;
        QStringList texts;
        for (const QString &voice : spoken::voices()) {
            const QString path = folder.filePath(voice + QStringLiteral(".wav"));
            if (!spoken::speak(voice, spoken::sentences(), 1.5, path))
                return lecture;
            voiceFiles.append(path);
            // The reference text grows in step with the audio, one block of sentences for each
            // voice file, so that a word error rate compares like with like.
            texts.append(spoken::sentences().join(QLatin1Char(' ')));
        }
        lecture.cyclePath = folder.filePath(QStringLiteral("cycle.wav"));
        lecture.cycleText = texts.join(QLatin1Char(' '));
        if (!spoken::concatenate(voiceFiles, lecture.cyclePath))
            return lecture;
        const double cycleSeconds = AudioDecoder::fileDuration(lecture.cyclePath);
        QStringList cycles;
        QStringList cycleTexts;
        // Counts whole cycles until they reach 720 seconds. With a cycle of 250 seconds, the
        // checks see 0, 250 and 500, and the loop ends at 750 with three cycles. Passing 600
        // seconds matters: the tests expect a second chunk starting at 0:10:00.
        while (cycles.size() * cycleSeconds < 720) {
            cycles.append(lecture.cyclePath);
            cycleTexts.append(lecture.cycleText);
        }
        lecture.path = folder.filePath(QStringLiteral("lecture.wav"));
        if (!spoken::concatenate(cycles, lecture.path))
            return lecture;
        lecture.text = cycleTexts.join(QLatin1Char(' '));
        lecture.duration = AudioDecoder::fileDuration(lecture.path);
        return lecture;
    }();
    return made;
}

// About two minutes of the sentences in the voices in turn: one file the
// engine transcribes whole.
const Lecture &talk()
{
    // Same scheme as in `lecture()`: made once, the folder declared first, and a `duration` of 0
    // marking a failure.
    static QTemporaryDir folder;
    static const Lecture made = [] {
        Lecture talk;
        QStringList parts;
        QStringList texts;
        double seconds = 0;
        // Adds whole parts until the sum of their measured lengths reaches 120 seconds, so the
        // talk overshoots by less than one part. The modulo starts again at the first voice when
        // the voices run out.
        for (int index = 0; seconds < 120; ++index) {
            const QString voice = spoken::voices().at(index % spoken::voices().size());
            // Numbered by part, not by voice: a voice that comes round again must not overwrite a
            // file already listed in `parts`.
            const QString path = folder.filePath(QStringLiteral("part%1.wav").arg(index));
            if (!spoken::speak(voice, spoken::sentences(), 1.0, path))
                return talk;
            parts.append(path);
            texts.append(spoken::sentences().join(QLatin1Char(' ')));
            seconds += AudioDecoder::fileDuration(path);
        }
        talk.path = folder.filePath(QStringLiteral("talk.wav"));
        if (!spoken::concatenate(parts, talk.path))
            return talk;
        talk.text = texts.join(QLatin1Char(' '));
        talk.duration = AudioDecoder::fileDuration(talk.path);
        return talk;
    }();
    return made;
}

// FFmpeg's export, except for the chunk that starts at `failingStart`.
class FailingChunkExporter : public AudioRangeExporter
{
public:
    explicit FailingChunkExporter(double failingStart)
        : m_failingStart(failingStart)
    {
    }

    QCoro::Task<> exportRange(QString source, QString target, double start, double length,
                              std::stop_token stop) override
    {
        // The exact comparison of doubles works for the 0.0 used here, the start of the first
        // chunk. As this function is a coroutine, the error reaches the caller when it awaits the
        // task, as a failed export would.
        if (start == m_failingStart)
            throw AppError(QStringLiteral("AudioExportSession"), -1, QStringLiteral("scripted failure"));
        auto exporting = m_ffmpeg->exportRange(std::move(source), std::move(target), start, length, std::move(stop));
        co_await std::move(exporting);
    }

private:
    double m_failingStart;
    std::shared_ptr<AudioRangeExporter> m_ffmpeg = AudioRangeExporter::ffmpeg();
};

// Fixture that signs in to a fake provider, puts the lecture among the recordings and builds a
// `RecordingWork` for it. Tests start a run, then drive it by processing events and, where waits
// must pass, by advancing the test clock. The speech model and the audio are real, so decoding
// takes real time.
class OnDeviceTranscriptionSpeechTest : public test::WithServices<AppServices, test::FakeProviderTest>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Skipping returns from `SetUp` at once, so `model` is still null when `TearDown` runs.
        if (SpeechEngine::availableModels(environment().paths().modelsFolder()).isEmpty())
            GTEST_SKIP() << "No speech model in " << qPrintable(environment().paths().modelsFolder())
                         << " (scripts/setup-model.sh installs it; QUORVEL_MODELS_DIR points at it)";
        // Slightly under the 720 seconds `lecture()` aims for, which leaves room for rounding,
        // while the 0 of a failed build stops the test here.
        ASSERT_GT(lecture().duration, 700) << "espeak-ng, sox or ffmpeg is missing";
        test::FakeProviderSettings::writeConfigFile(server);
        installAccessRules(services().store());
        // Run to its end before the session is read below, so that the work is given the signed-in
        // session.
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      QStringLiteral("Ada"), QString()));
        services().modelSettings().setDefaultLocalModel(true);
        QDir().mkpath(RecordingFiles::folder());
        // Each test gets its own copy, since one of them deletes the recording and the shared
        // lecture must survive that.
        ASSERT_TRUE(QFile::copy(lecture().path, RecordingFiles::pathOf(QStringLiteral("lecture.wav"))));
        Recording recording;
        recording.id = QStringLiteral("lecture");
        recording.fileName = QStringLiteral("lecture.wav");
        recording.createdAt = QDateTime::currentDateTimeUtc();
        recording.duration = lecture().duration;
        model = std::make_unique<RecordingWork>(RecordingSource::local(recording), services().workflowServices());
        model->setSession(services().sessions().session());
        // Keeps each step text as it appears, because a test can look at
        // `currentTranscriptionStep()` just between events and would miss the short-lived ones.
        QObject::connect(model.get(), &RecordingWork::currentTranscriptionStepChanged, model.get(),
                         [this] { steps.append(model->currentTranscriptionStep()); });
    }

    // The summary and title follow the stored transcript: they end (the
    // fake provider answers or is refused) before the test does.
    void TearDown() override
    {
        // Null when `SetUp` skipped or failed early. The wait comes before the base class tears
        // down the services that the follow-ups still use.
        if (model) {
            EXPECT_TRUE(settleUntil([&] { return !model->busy(); })) << "the run's follow-ups still run";
        }
        WithServices::TearDown();
    }

    // Drives a run to its end. Each round gives the decoding up to 50 ms of real time, then moves
    // the test clock by 500 ms so that waits on it can expire. The limit of 3000 rounds is about
    // 150 seconds of real waiting and 25 minutes on the clock. The assertion leaves just this
    // helper, so callers still check the result themselves.
    void finish(const test::StartedTask<void> &run)
    {
        for (int round = 0; round < 3000 && !run.isFinished(); ++round) {
            test::processEventsUntil([&] { return run.isFinished(); }, 50);
            clock().advance(std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(run.isFinished());
    }

    static QStringList chunkFoldersLeft()
    {
        // Looks at the whole parent folder, not at one run's folder, so a folder left by any run
        // shows up. A missing parent also gives an empty list.
        return QDir(ChunkFolder::parentFolder()).entryList({QStringLiteral("AudioChunks-*")}, QDir::Dirs);
    }

    std::unique_ptr<RecordingWork> model;
    QStringList steps;
};

TEST_F(OnDeviceTranscriptionSpeechTest, ALectureIsTranscribedInTwoChunksAsWellAsTheEngineDoesIt)
{
    // The baseline: the engine alone on one cycle, without chunks. The lecture repeats that cycle
    // and the error rate is a ratio, so the two can be compared although their lengths differ.
    const std::shared_ptr<SpeechEngine> engine =
        SpeechEngine::load(environment().paths().modelsFolder(), SpeechEngine::defaultModelName);
    const double engineErrorRate = spoken::wordErrorRate(
        lecture().cycleText,
        SpeechEngine::merge(engine->transcribe(SpeechEngine::loadAudioSamples(lecture().cyclePath))).text);

    // The run starts while the model is still loading, and waits for it.
    test::StartedTask<void> loading = start(services().modelCoordinator().loadModel());
    // Guards the premise: had the model finished loading already, the run below would have nothing
    // to wait for and the test would prove less.
    ASSERT_EQ(services().modelSettings().modelState(), ModelSettings::ModelState::Loading);
    QList<double> fractions;
    QObject::connect(model.get(), &RecordingWork::transcriptionProgressChanged, model.get(),
                     [&] { fractions.append(model->transcriptionProgress()); });
    test::StartedTask<void> run = start(model->runTranscription());
    finish(run);

    ASSERT_TRUE(model->transcriptionText().has_value()) << model->currentTranscriptionStep().toStdString();
    const double runErrorRate = spoken::wordErrorRate(lecture().text, *model->transcriptionText());
    // The margin is absolute: with an engine rate of 0.08, the run may reach 0.13.
    EXPECT_LE(runErrorRate, engineErrorRate + 0.05) << "engine alone: " << engineErrorRate;
    RecordProperty("runWordErrorRate", QString::number(runErrorRate).toStdString());
    RecordProperty("engineWordErrorRate", QString::number(engineErrorRate).toStdString());
    // The whole run's progress, chunks and time: the bar never goes back.
    const auto stepStarting = [&](const QString &start) {
        // Compares beginnings, as the rest of a step holds times that depend on how long the
        // spoken audio turned out.
        return std::any_of(steps.cbegin(), steps.cend(), [&](const QString &step) { return step.startsWith(start); });
    };
    EXPECT_TRUE(stepStarting(QStringLiteral("0 of 2 chunks transcribed · 0:00:")));
    EXPECT_TRUE(stepStarting(QStringLiteral("1 of 2 chunks transcribed · 0:10:00 of ")));
    // Equal neighbours pass, so a repeated value is fine; a drop fails.
    EXPECT_TRUE(std::is_sorted(fractions.cbegin(), fractions.cend()));
    EXPECT_EQ(model->currentTranscriptionStep(), QStringLiteral("Transcription complete"));
    EXPECT_FALSE(model->isTranscribing());
    EXPECT_FALSE(model->isProcessingChunks());
    EXPECT_EQ(model->recording()->transcription, model->transcriptionText());
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    // This computer remembers the on-device model that made the transcript.
    ASSERT_TRUE(model->chatRoomService());
    // Searches afresh on each call. An iterator kept while events are processed could dangle once
    // the message list changes.
    const auto stored = [&] {
        const QList<Message> &messages = model->chatRoomService()->messages();
        return std::find_if(messages.cbegin(), messages.cend(),
                            [](const Message &m) { return m.analysisType == AnalysisType::transcription; });
    };
    // The transcript's message may arrive after the run has finished, so the clock moves on until
    // it is in the room. The origin below is looked up by that message's id.
    ASSERT_TRUE(test::processEventsUntil([&] {
        clock().advance(std::chrono::milliseconds(100));
        return stored() != model->chatRoomService()->messages().cend();
    }));
    EXPECT_EQ(TranscriptOrigin::recalled(stored()->id), TranscriptOrigin::onDevice(SpeechEngine::defaultModelName));
    EXPECT_EQ(TranscriptOrigin::onDevice(SpeechEngine::defaultModelName).modelName, QStringLiteral("Whisper tiny.en"));
}

TEST_F(OnDeviceTranscriptionSpeechTest, AFailedChunkExportLeavesItsMarkerInPlace)
{
    // Set before the run starts. With 0.0 the first chunk fails and the second is exported as
    // usual.
    model->setChunkExporter(std::make_shared<FailingChunkExporter>(0.0));

    test::StartedTask<void> run = start(model->runTranscription());
    finish(run);

    ASSERT_TRUE(model->transcriptionText().has_value()) << model->currentTranscriptionStep().toStdString();
    // The marker stands where the first ten minutes would be, so the text after it keeps its place
    // in the recording.
    EXPECT_TRUE(model->transcriptionText()->startsWith(QStringLiteral("[Not transcribed: 0:00:00 to 0:10:00] ")));
    // The marker and its space take 38 characters, so more than 62 must come from the second
    // chunk.
    EXPECT_GT(model->transcriptionText()->size(), 100);
    EXPECT_EQ(model->currentTranscriptionStep(),
              QStringLiteral("Completed with some errors. Partial transcription saved."));
    EXPECT_FALSE(model->transcriptGapNotice().isEmpty());
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    // The room's own waits (its listeners' first deliveries) end before the test does.
    test::letWaitsEnd(clock());
}

TEST_F(OnDeviceTranscriptionSpeechTest, CancelMidRunLeavesNoTranscriptNoChunkFolderAndAnIdleModel)
{
    test::StartedTask<void> run = start(model->runTranscription());
    // Waits until decoding is under way; an earlier cancel would test the stop during loading or
    // export instead.
    ASSERT_TRUE(test::processEventsUntil([&] { return model->currentDecodingLoops() > 0; }, 60000));

    QElapsedTimer stopping;
    stopping.start();
    model->cancelTranscription();
    // Checked before any event is processed: the flags must drop inside the call, while the run
    // itself may still be winding down.
    EXPECT_FALSE(model->isTranscribing());
    EXPECT_FALSE(model->isProcessingChunks());
    // Far more patient than the one-second limit below, so a slow stop fails with its measured
    // time and not just as a timeout.
    ASSERT_TRUE(test::processEventsUntil([&] { return run.isFinished(); }, 100000));
    EXPECT_LT(stopping.elapsed(), 1000);
    RecordProperty("cancelMilliseconds", int(stopping.elapsed()));

    EXPECT_FALSE(model->transcriptionText().has_value());
    // Checked again, since the ending run could have set the flags back.
    EXPECT_FALSE(model->isTranscribing());
    EXPECT_FALSE(model->isProcessingChunks());
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    EXPECT_EQ(server.requestCount(), 0); // nothing stored, so no summary asked for
}

// Deleting the recording mid-run stops the run as Cancel does: nothing is
// stored and its chunk files go.
TEST_F(OnDeviceTranscriptionSpeechTest, DeletingTheRecordingMidRunStopsTheRunAndLeavesNoChunkFolder)
{
    QObject window;
    const RecordingSource source = RecordingSource::local(*model->recording());
    // The run belongs to the work held in the registry, not to the fixture's `model`, which stays
    // idle here. `window` is the holder and is declared first, so it outlives the run.
    RecordingWork &work = services().workflows().registry().hold(source, &window);
    test::StartedTask<void> run = start(work.runTranscription());
    ASSERT_TRUE(test::processEventsUntil([&] { return work.currentDecodingLoops() > 0; }, 60000));
    // Shows that a chunk folder exists mid-run; without this, the empty list at the end could pass
    // for a run that made none.
    ASSERT_EQ(chunkFoldersLeft().size(), 1);

    test::runTask(services().recordings().deleteRecording(source));
    EXPECT_FALSE(work.isTranscribing());
    ASSERT_TRUE(test::processEventsUntil([&] { return run.isFinished(); }, 100000));

    EXPECT_FALSE(QFile::exists(RecordingFiles::pathOf(QStringLiteral("lecture.wav"))));
    EXPECT_FALSE(work.transcriptionText().has_value());
    EXPECT_FALSE(work.isProcessingChunks());
    EXPECT_TRUE(chunkFoldersLeft().isEmpty());
    EXPECT_EQ(server.requestCount(), 0); // nothing stored, so no summary asked for
}

// The library shows another recording while the run goes on, and a question
// is asked there; coming back, the window shows the run's transcript, stored
// in the recording's chat, and the answer that was streaming is stored whole.
TEST_F(OnDeviceTranscriptionSpeechTest, ARunGoesOnWhileAnotherRecordingIsShownAndItsTranscriptIsThereOnReturn)
{
    ASSERT_GT(talk().duration, 115) << "espeak-ng, sox or ffmpeg is missing";
    // Ten minutes is where the lecture's second chunk starts; a talk shorter than that stays in
    // one piece.
    ASSERT_LT(talk().duration, 600) << "the talk is transcribed whole";
    // Both files hold WAV data under an .m4a name. They must be in place before the refresh, which
    // lists them under the ids `talk` and `tone`.
    ASSERT_TRUE(QFile::copy(talk().path, RecordingFiles::pathOf(QStringLiteral("talk.m4a"))));
    test::writeSineWav(RecordingFiles::pathOf(QStringLiteral("tone.m4a")), 8000, 1, 1.0);
    test::runTask(services().recordings().refreshRecordings(false, true));
    const QString uid = services().sessions().session()->uid();
    const auto tone =
        std::find_if(services().recordings().recordings().cbegin(), services().recordings().recordings().cend(),
                     [](const Recording &listed) { return listed.id == QStringLiteral("tone"); });
    ASSERT_NE(tone, services().recordings().recordings().cend());
    // Made up front so that its id is known: the stored answer is later read from this room's
    // messages.
    const QString toneRoom = test::runTask(RecordingChatRooms::findOrCreateRoom(services().store(), uid, *tone));
    RecordingDetailBox box;
    box.setServices(&services());
    box.setManager(&services().recordings());
    box.setSession(services().sessions().session());
    box.setSourceId(QStringLiteral("talk"));
    box.appear();
    ASSERT_TRUE(test::processEventsUntil([&] { return box.canTranscribeHere(); }, 5000));
    // A guarded pointer, because the work may be deleted once its run is over and another
    // recording is shown; it then turns null.
    QPointer<RecordingWork> work = box.work();
    work->transcribe();
    ASSERT_TRUE(test::processEventsUntil([&] { return work->currentDecodingLoops() > 0; }, 60000));

    box.setSourceId(QStringLiteral("tone"));
    // Deletions asked for with `deleteLater` happen here, so a work wrongly let go by the change
    // of selection is already gone when the next line looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(work) << "the run's work is kept while it runs";
    box.appear();
    ASSERT_TRUE(
        settleUntil([&] { return box.work()->chatRoomService() && box.work()->chatRoomService()->chatRoom(); }));
    // The reply sends its first half and then holds until `rest` is released, which keeps the
    // answer half streamed while the selection changes.
    server.enqueue(test::FakeReply::stream()
                       .sendEvent(test::chatDelta(QStringLiteral("We ship ")))
                       .waitFor(QStringLiteral("rest"))
                       .sendEvent(test::chatDelta(QStringLiteral("on Monday.")))
                       .sendEvent("[DONE]"));
    test::StartedTask<std::optional<QString>> asking =
        start(box.work()->askQuestion(QStringLiteral("When do we ship?"), QStringLiteral("Anna: Monday."), {}));
    // The question must have reached the server before the selection moves on, or no answer would
    // be streaming then.
    ASSERT_TRUE(server.waitForRequests(1));
    // Works like `finish`, but watches `busy()`, as `transcribe()` gave no task to wait on. The
    // pointer is tested each time, since the work may go while events are processed.
    for (int round = 0; round < 3000 && work && work->busy(); ++round) {
        test::processEventsUntil([&] { return !work || !work->busy(); }, 50);
        clock().advance(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(!work || !work->busy());

    box.setSourceId(QStringLiteral("talk"));
    box.appear();
    // Released after the switch back, so the second half arrives while the talk is shown and not
    // the recording that was asked about.
    server.release(QStringLiteral("rest"));
    // Reads the store itself, because the box now shows the other recording. The full sentence is
    // needed for a match: a stored `We ship ` alone does not count.
    const auto storedAnswer = [&] {
        const std::vector<store::DocumentSnapshot> copies =
            test::runTask(services().store().getDocuments(store::Query(StorePaths::messages(uid, toneRoom))))
                .documents();
        return std::any_of(copies.cbegin(), copies.cend(), [](const store::DocumentSnapshot &copy) {
            return Message::decode(copy.data()).messageText == QStringLiteral("We ship on Monday.");
        });
    };
    EXPECT_TRUE(settleUntil(storedAnswer)) << "the answer streaming while the selection changed is stored whole";
    ASSERT_TRUE(settleUntil([&] { return asking.isFinished(); }));
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            clock().advance(std::chrono::milliseconds(100));
            return box.work()->hasTranscription() == true;
        },
        5000))
        << "no stored transcript";
    const std::optional<QString> transcript = box.currentTranscript();
    ASSERT_TRUE(transcript);
    // A fixed limit, as no engine baseline is measured for the talk: at most about one word in
    // four may be wrong.
    EXPECT_LT(spoken::wordErrorRate(talk().text, *transcript), 0.25) << transcript->toStdString();
    box.setSourceId(QString());
    // Carries out pending deletions now, while the services they may still use exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The summary checks of the rooms end with their waits, retries included.
    test::letWaitsEnd(clock());
}

} // namespace
} // namespace quorvel
