/*
 * Turns one audio file into a transcript, on the device or through a cloud service. The run
 * inspects the file, picks a provider and a route, and hands over to one of four coroutines: whole
 * file or chunks on the device, chunks in the cloud, or a single upload. They share one progress
 * value, which is changed in place and then published, and one cancellation object, which is
 * checked after the waits so that a cancelled run gives an empty outcome. Callbacks from the
 * engine and the chunk runs hold the run weakly and feed the same progress value.
 */
#include "workflows/TranscriptionRun.h"

#include "ai/GroqAPI.h"
#include "ai/OpenAIAPI.h"
#include "models/TranscriptionSettings.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/speech/SpeechMemory.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"
#include "transcription/AudioCompression.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/ChunkFolder.h"
#include "transcription/ChunkPlan.h"
#include "transcription/ChunkResults.h"
#include "transcription/CloudChunkRun.h"
#include "transcription/EarlyStopRule.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "transcription/OnDeviceChunkRun.h"
#include "transcription/OnDeviceTranscriber.h"
#include "transcription/RequestTooLarge.h"
#include "transcription/RunCancellation.h"
#include "transcription/TranscriptGaps.h"
#include "transcription/TranscriptionRoute.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

// Not named `localized`: in a unity batch it would hide quorvel::localized
// from the sources after this one. The texts keep their context.
QString runText(const char *text)
{
    // The context must stay "RecordingWork": the translations are looked up under it, and under
    // another name the English text would be shown.
    return QCoreApplication::translate("RecordingWork", text);
}

AppError runFailure(const QString &description)
{
    return AppError(QString::fromLatin1(errorDomain::recordingDetailViewModel), -1, description);
}

const QString noUsableTranscription = QStringLiteral("No usable transcription was generated");
const QString partialStep = QStringLiteral("Completed with some errors. Partial transcription saved.");

// The reason a cloud run cannot start: its service has no key (or URL).
std::optional<QString> missingServiceProblem(const ProviderSettings &settings, const TranscriptionProvider &provider)
{
    const ProviderId service = provider.service();
    try {
        // Called only to see whether it throws; the endpoint itself is dropped here.
        settings.endpoint(service);
    } catch (const AppError &) {
        return QStringLiteral("No key is set for %1 transcription. Enter it in Settings > Models, or turn on "
                              "On-device transcription there.")
            .arg(providerName(service));
    }
    return std::nullopt;
}

struct RunAudioFile
{
    bool exists = false;
    std::optional<qint64> size;
};

std::function<RunAudioFile()> inspectRunFile(QString path)
{
    // The function owns its copy of the path and touches nothing of the run, so it can be executed
    // on another thread.
    return [path = std::move(path)] {
        const QFileInfo info(path);
        if (!info.isFile())
            return RunAudioFile{};
        // The size is set only for a regular file; a directory or a missing path gives exists =
        // false and no size.
        return RunAudioFile{true, info.size()};
    };
}

QCoro::Task<QString> uploadOnce(ProviderSettings settings, TranscriptionProvider provider, QString path)
{
    if (provider.kind == TranscriptionProvider::Kind::Groq) {
        auto sending = GroqAPI(settings).transcribeAudio(path, provider.groqModel);
        co_return co_await std::move(sending);
    }
    auto sending = OpenAIAPI(settings).transcribeAudio(path);
    co_return co_await std::move(sending);
}

CloudChunkRun::Upload uploadTo(ProviderSettings settings, TranscriptionProvider provider)
{
    // The settings and the provider are copied into the function, so every chunk goes out with the
    // values read when the chunk run was set up.
    return [settings, provider](QString path) { return uploadOnce(settings, provider, std::move(path)); };
}

// The engine's progress reports, answered on its threads by the early-stop
// rule and applied on the main thread while the run lives.
ProgressCallback decodingCallback(std::weak_ptr<TranscriptionRun> run, EarlyStopRule rule, bool wholeFile,
                                  void (TranscriptionRun::*apply)(const TranscriptionProgress &, bool))
{
    // Two things happen for each report: its copy is queued to the main thread, where the progress
    // may be changed, and the rule answers the engine directly on the calling thread. The engine
    // therefore does not wait for the window. A report that arrives after the run has been
    // destroyed finds the weak pointer empty and is dropped.
    return [run, rule, wholeFile, apply](const TranscriptionProgress &report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run, report, wholeFile, apply] {
                if (const std::shared_ptr<TranscriptionRun> live = run.lock())
                    ((*live).*apply)(report, wholeFile);
            },
            Qt::QueuedConnection);
        return rule.answer(report);
    };
}

ChunkRun::Events chunkEvents(std::weak_ptr<TranscriptionRun> run, void (TranscriptionRun::*started)(int, int),
                             void (TranscriptionRun::*finished)(const ChunkResults &))
{
    // The weak pointers let these callbacks outlive the run: once it is gone they do nothing.
    return {[run, started](int index, int count) {
                if (const std::shared_ptr<TranscriptionRun> live = run.lock())
                    ((*live).*started)(index, count);
            },
            [run, finished](const ChunkResults &results) {
                if (const std::shared_ptr<TranscriptionRun> live = run.lock())
                    ((*live).*finished)(results);
            }};
}

std::function<void()> chunkLoading(std::weak_ptr<TranscriptionRun> run, void (TranscriptionRun::*loading)())
{
    return [run, loading] {
        if (const std::shared_ptr<TranscriptionRun> live = run.lock())
            ((*live).*loading)();
    };
}

} // namespace

TranscriptionRun::TranscriptionRun(WorkflowServices services, std::shared_ptr<AudioRangeExporter> exporter,
                                   double compressionCheckWindow, Progress start, Publish publish)
    : m_services(services)
    , m_exporter(std::move(exporter))
    , m_compressionCheckWindow(compressionCheckWindow)
    , m_progress(std::move(start))
    , m_publish(std::move(publish))
    , m_cancellation(std::make_shared<RunCancellation>())
{
}

TranscriptionRun::~TranscriptionRun() = default;

// Sets the state shared with the chunk runs and with the loading, decoding, compression and upload
// calls. The coroutines see it at their next check and return an empty outcome; they clean up
// their files on the way out.
void TranscriptionRun::cancel()
{
    m_cancellation->cancel();
}

bool TranscriptionRun::isCancelled() const
{
    return m_cancellation->isCancelled();
}

void TranscriptionRun::publish()
{
    // The one gate for progress leaving the run. Code that changes m_progress after a cancel still
    // has no visible effect, as long as it goes through here.
    if (!isCancelled())
        m_publish(m_progress);
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::run(QString audioPath, double duration,
                                                             std::optional<QString> gapped)
{
    // Held in the coroutine's frame until the end, so the inner coroutines can use the members
    // after each suspension. The run must be owned by a shared_ptr before this is called.
    const std::shared_ptr<TranscriptionRun> self = shared_from_this();
    auto running = transcribeWithPath(audioPath, duration, std::move(gapped));
    Outcome outcome = co_await std::move(running);
    // What the run freed (its exports' buffers on the pool threads, its
    // uploads' bodies, its chunks' audio) stays in the malloc arenas of the
    // threads that used it, which the next work of the session does not
    // reuse: measured, three cloud runs of an hour kept 119 MB so.
    SpeechMemory::releaseFreed();
    // Covers a cancel that came after the chosen path made its own last check: a finished
    // transcript is discarded too.
    if (isCancelled())
        outcome = Outcome{};
    co_return outcome;
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::transcribeWithPath(QString audioPath, double duration,
                                                                            std::optional<QString> gapped)
{
    RunAudioFile file;
    // An empty path skips the inspection and leaves exists false, so it ends in the same setup
    // failure as a missing file.
    if (!audioPath.isEmpty()) {
        auto inspecting = runOffThread(inspectRunFile(audioPath));
        file = co_await std::move(inspecting);
    }
    if (isCancelled())
        co_return Outcome{};
    if (!file.exists) {
        ConsoleLog::write(QStringLiteral("Transcription setup error: Audio file not available"));
        reportSetupFailure(QStringLiteral("Audio file not available"));
        co_return Outcome{};
    }
    // Chosen once, after the file check, and passed along from here: a model setting changed later
    // does not switch the provider of a run under way.
    const TranscriptionProvider provider = chooseProvider(m_services);
    if (provider.kind != TranscriptionProvider::Kind::OnDevice) {
        m_origin = TranscriptOrigin::cloud(m_services.transcriptionSettings.selectedModel());
        // Checked before any chunk is cut or copy encoded, so a missing key is reported at once
        // with a text that tells the user where to enter it.
        if (const std::optional<QString> problem =
                missingServiceProblem(ProviderSettings::load(m_services.secrets), provider)) {
            ConsoleLog::write(QStringLiteral("Transcription setup error: ") + *problem);
            reportSetupFailure(*problem);
            co_return Outcome{};
        }
    }
    using Path = TranscriptionRoute::Path;
    // The route depends on the provider, the duration and the file size. A gapped transcript
    // overrides it below, because its gaps are filled chunk by chunk even when the route would
    // send the file whole.
    const Path path = TranscriptionRoute::choose(provider, duration, file.size);
    // The missing chunks of a transcript go in chunks whatever the service.
    if (path == Path::OnDeviceInChunks || (gapped && provider.kind == TranscriptionProvider::Kind::OnDevice)) {
        auto running = transcribeLocallyInChunks(audioPath, duration, std::move(gapped));
        co_return co_await std::move(running);
    }
    // With a gapped transcript Groq comes here as well, which is why the chunked cloud run has a
    // log prefix for each service.
    if (path == Path::OpenAIInChunks || gapped) {
        auto running = transcribeInCloudChunks(audioPath, duration, provider, std::move(gapped));
        co_return co_await std::move(running);
    }
    if (path == Path::OnDeviceWhole) {
        auto running = transcribeLocally(audioPath);
        co_return co_await std::move(running);
    }
    // Groq never goes in chunks: a large file is re-encoded and the copy sent whole.
    auto running = transcribeInOneRequest(audioPath, provider, path == Path::GroqCompressedCopy,
                                          path == Path::GroqCompressedCopy || path == Path::GroqLong);
    co_return co_await std::move(running);
}

TranscriptionProvider TranscriptionRun::chooseProvider(const WorkflowServices &services)
{
    return TranscriptionProvider::choose(services.modelSettings.defaultLocalModel(),
                                         services.transcriptionSettings.selectedModel());
}

TranscriptionRun::Outcome TranscriptionRun::transcriptOf(const QString &transcript, const QString &doneStep) const
{
    // The origin is read when the transcript is ready, so it must have been set by then: before
    // the key check for a cloud run, in engineForRun for one on the device.
    return Outcome{transcript, doneStep, m_origin};
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::transcribeLocally(QString audioPath)
{
    m_progress.isTranscribing = true;
    m_progress.fraction = 0;
    m_progress.step = runText("Loading audio...");
    publish();
    auto waiting = engineForRun();
    const std::shared_ptr<SpeechEngine> engine = co_await std::move(waiting);
    if (!engine)
        co_return Outcome{};
    // Errors are stored rather than reported in the handler, so that the cancellation check comes
    // first and an error that arrives with a cancel is not treated as a failure. The other
    // coroutines follow the same order.
    std::optional<AppError> failure;
    std::vector<float> samples;
    try {
        auto loading =
            m_cancellation->unlessCancelled(OnDeviceTranscriber::loadSamples(audioPath, m_cancellation->flag()));
        // An empty result becomes an empty sample list; the check for cancellation below decides
        // whether the run goes on.
        samples = (co_await std::move(loading)).value_or(std::vector<float>());
    } catch (const AppError &error) {
        failure = error;
    }
    if (isCancelled())
        co_return Outcome{};
    if (failure) {
        m_progress.isTranscribing = false;
        // Only this general step is shown; the error's own description is neither shown nor logged
        // here.
        m_progress.step = runText("Failed to load audio");
        publish();
        co_return Outcome{};
    }
    QString transcript;
    try {
        // The samples are moved into the call, so they must not be used after this. The argument
        // true marks the reports as those of a whole file, which makes them build up the live
        // text.
        auto transcribing = m_cancellation->unlessCancelled(OnDeviceTranscriber::transcribe(
            engine, std::move(samples),
            decodingCallback(weak_from_this(), EarlyStopRule(m_compressionCheckWindow, DecodingOptions{}), true,
                             &TranscriptionRun::applyDecodingProgress),
            m_cancellation->flag()));
        transcript = (co_await std::move(transcribing)).value_or(QString());
    } catch (const AppError &error) {
        failure = error;
    }
    if (isCancelled())
        co_return Outcome{};
    if (failure) {
        reportTranscriptionFailure(failure->description());
        co_return Outcome{};
    }
    // Trimmed for the test only: text made of white space is a failure, while a usable transcript
    // is passed on exactly as received.
    if (transcript.trimmed().isEmpty()) {
        reportTranscriptionFailure(noUsableTranscription);
        co_return Outcome{};
    }
    co_return transcriptOf(transcript, runText("Transcription complete"));
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::transcribeLocallyInChunks(QString audioPath, double duration,
                                                                                   std::optional<QString> gapped)
{
    // Comes before the wait for the engine, so the chunk state is already shown while the model
    // loads. It also fills m_runChunks, which limitTo needs further down.
    const ChunkPlan plan = beginChunkedRun(duration, gapped);
    auto waiting = engineForRun();
    const std::shared_ptr<SpeechEngine> engine = co_await std::move(waiting);
    if (!engine)
        co_return Outcome{};
    const QString logPrefix = QStringLiteral("Error in chunk processing: ");
    const QString folder = makeChunkFolder(audioPath, logPrefix);
    if (folder.isEmpty())
        co_return Outcome{};
    auto run = std::make_shared<OnDeviceChunkRun>(
        engine, audioPath, plan, folder, m_exporter, m_cancellation,
        decodingCallback(weak_from_this(), EarlyStopRule(m_compressionCheckWindow, DecodingOptions{}), false,
                         &TranscriptionRun::applyDecodingProgress),
        chunkEvents(weak_from_this(), &TranscriptionRun::publishChunkStart, &TranscriptionRun::publishChunkResults),
        chunkLoading(weak_from_this(), &TranscriptionRun::publishChunkLoading));
    // Without a gapped transcript m_runChunks holds the whole plan and no limit is set.
    if (gapped)
        run->limitTo(m_runChunks);
    auto running = run->run();
    const ChunkResults results = co_await std::move(running);
    // Must stay ahead of the cancellation check, or a cancelled run would leave its chunk files
    // behind.
    ChunkFolder::remove(folder);
    if (isCancelled())
        co_return Outcome{};
    co_return finishChunkedRun(plan, results, runFailure(noUsableTranscription), logPrefix, gapped);
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::transcribeInCloudChunks(QString audioPath, double duration,
                                                                                 TranscriptionProvider provider,
                                                                                 std::optional<QString> gapped)
{
    const ChunkPlan plan = beginChunkedRun(duration, gapped);
    const QString logPrefix = provider.kind == TranscriptionProvider::Kind::Groq
        ? QStringLiteral("Error in Groq chunked transcription: ")
        : QStringLiteral("Error in OpenAI chunked transcription: ");
    const QString folder = makeChunkFolder(audioPath, logPrefix);
    if (folder.isEmpty())
        co_return Outcome{};
    auto run = std::make_shared<CloudChunkRun>(
        audioPath, plan, folder, m_exporter, m_cancellation,
        uploadTo(ProviderSettings::load(m_services.secrets), provider),
        chunkEvents(weak_from_this(), &TranscriptionRun::publishChunkStart, &TranscriptionRun::publishChunkResults));
    if (gapped)
        run->limitTo(m_runChunks);
    auto running = run->run();
    const ChunkResults results = co_await std::move(running);
    // Removed before the check below, for cancelled runs too.
    ChunkFolder::remove(folder);
    if (isCancelled())
        co_return Outcome{};
    // If no chunk gave text, a refusal as too large takes the place of the general error.
    // reportRunFailure then raises fileTooLarge instead of showing a failed step. When some chunk
    // did give text, this error is not used.
    co_return finishChunkedRun(plan, results, run->tooLargeRefusal().value_or(runFailure(noUsableTranscription)),
                               logPrefix, gapped);
}

QCoro::Task<std::shared_ptr<SpeechEngine>> TranscriptionRun::engineForRun()
{
    std::shared_ptr<SpeechEngine> engine;
    std::optional<AppError> failure;
    try {
        auto waiting = m_services.modelCoordinator.loadedEngine();
        engine = co_await std::move(waiting);
    } catch (const AppError &error) {
        failure = error;
    }
    if (isCancelled())
        co_return std::shared_ptr<SpeechEngine>();
    if (failure) {
        // A chunked run raised this flag before asking for the engine, and reportSetupFailure
        // clears only isTranscribing, so it has to be lowered here.
        m_progress.isProcessingChunks = false;
        ConsoleLog::write(QStringLiteral("Transcription setup error: ") + failure->description());
        reportSetupFailure(failure->description());
        co_return std::shared_ptr<SpeechEngine>();
    }
    // Taken from the engine that was actually loaded, not from the settings.
    if (engine)
        m_origin = TranscriptOrigin::onDevice(engine->modelName());
    co_return engine;
}

QString TranscriptionRun::makeChunkFolder(const QString &audioPath, const QString &logPrefix)
{
    try {
        return ChunkFolder::create(QFileInfo(audioPath).fileName());
    } catch (const AppError &error) {
        // Falls through to the empty string, which tells the callers that the failure has been
        // reported and they only have to return.
        reportRunFailure(error, logPrefix);
    }
    return {};
}

// Prepares the members that showChunkedProgress reads. Chunks are numbered from 0: for a plan of 3
// whose transcript lacks chunk 1, m_runChunks becomes {1}, while without a gapped transcript it is
// {0, 1, 2}. It must run before any chunk event can arrive.
ChunkPlan TranscriptionRun::beginChunkedRun(double duration, const std::optional<QString> &gapped)
{
    const ChunkPlan plan(duration);
    m_plan = plan;
    m_runChunks.clear();
    for (int chunk = 0; chunk < plan.count(); ++chunk) {
        if (!gapped || TranscriptGaps::missingChunks(*gapped).contains(chunk))
            m_runChunks.append(chunk);
    }
    // Replaces whatever results were held with a fresh set sized for the whole plan, so chunk
    // numbers can be used as they are even when only some chunks run.
    m_finished.emplace(plan.count());
    m_progress.isProcessingChunks = true;
    // This counts the whole plan, unlike the step text of showChunkedProgress, which counts only
    // the chunks of this run.
    m_progress.totalChunks = plan.count();
    m_progress.currentChunkIndex = 0;
    m_progress.fraction = 0;
    m_progress.step = QStringLiteral("Starting chunk processing...");
    publish();
    return plan;
}

TranscriptionRun::Outcome TranscriptionRun::finishChunkedRun(const ChunkPlan &plan, const ChunkResults &results,
                                                             const AppError &withoutText, const QString &logPrefix,
                                                             const std::optional<QString> &gapped)
{
    // Filling gaps succeeds as soon as one missing chunk has a text, since the rest of the
    // transcript is already there. A full run asks instead whether its results hold usable text.
    const bool gaveText = gapped ? !results.texts().isEmpty() : results.hasUsableText();
    if (!gaveText) {
        reportRunFailure(withoutText, logPrefix);
        return Outcome{};
    }
    const QString transcript = gapped
        ? TranscriptGaps::filled(*gapped, results.texts())
        : results.joined([&plan](int chunk) { return TranscriptGaps::marker(plan, chunk); });
    // Judged from the final transcript rather than from this run's errors: if two gaps were open
    // and only one was filled, the step still says partial.
    return transcriptOf(transcript,
                        TranscriptGaps::hasGaps(transcript) ? partialStep : runText("Transcription complete"));
}

QCoro::Task<TranscriptionRun::Outcome> TranscriptionRun::transcribeInOneRequest(QString audioPath,
                                                                                TranscriptionProvider provider,
                                                                                bool compressFirst, bool longRecording)
{
    // Stays empty unless a compressed copy is made; an empty value below means that the original
    // file is uploaded and there is nothing to delete.
    QString copy;
    if (compressFirst) {
        std::optional<AppError> failure;
        try {
            auto compressing =
                m_cancellation->unlessCancelled(AudioCompression::compress(audioPath, m_cancellation->stopToken()));
            copy = (co_await std::move(compressing)).value_or(QString());
        } catch (const AppError &error) {
            failure = error;
        }
        if (isCancelled()) {
            // The copy may have been completed just before the cancel, so it is deleted here; with
            // an empty name nothing is removed.
            QFile::remove(copy);
            co_return Outcome{};
        }
        if (failure) {
            ConsoleLog::write(QStringLiteral("Transcription setup error: ") + failure->description());
            reportSetupFailure(failure->description());
            co_return Outcome{};
        }
    }
    std::optional<QString> transcript;
    std::optional<AppError> failure;
    try {
        // The key and endpoint settings are loaded at this point, after any compression, and not
        // carried over from the check at the start.
        auto sending = m_cancellation->unlessCancelled(
            uploadOnce(ProviderSettings::load(m_services.secrets), provider, copy.isEmpty() ? audioPath : copy));
        transcript = co_await std::move(sending);
    } catch (const AppError &error) {
        failure = error;
    }
    // Done once the upload has ended in any way, before the returns below, so success, failure and
    // cancellation all delete the copy but not the recording.
    if (!copy.isEmpty())
        QFile::remove(copy);
    if (isCancelled())
        co_return Outcome{};
    // The prefix only tells the routes apart in the log; the step shown to the user does not
    // contain it.
    const QString logPrefix = provider.kind == TranscriptionProvider::Kind::OpenAI
        ? QStringLiteral("Error in OpenAI direct transcription: ")
        : longRecording ? QStringLiteral("Error in Groq transcription: ")
                        : QStringLiteral("Error in Groq direct transcription: ");
    if (failure) {
        reportRunFailure(*failure, logPrefix);
        co_return Outcome{};
    }
    // A missing text and one of only white space both count as failures, so neither is given out
    // to be stored.
    if (!transcript || transcript->trimmed().isEmpty()) {
        reportRunFailure(runFailure(noUsableTranscription), logPrefix);
        co_return Outcome{};
    }
    co_return transcriptOf(*transcript, runText("Transcription complete"));
}

void TranscriptionRun::reportSetupFailure(const QString &description)
{
    m_progress.isTranscribing = false;
    // Unlike a failed transcription, this does not touch isProcessingChunks: callers that raised
    // it must lower it themselves.
    m_progress.step = QStringLiteral("Setup failed: ") + description;
    publish();
}

QString TranscriptionRun::failureStep(const QString &description)
{
    const QString prefix = QStringLiteral("Transcription failed: ");
    // The prefix has to match exactly, including case: "timeout" becomes "Transcription failed:
    // timeout", and passing that result in again returns it unchanged.
    return description.startsWith(prefix) ? description : prefix + description;
}

void TranscriptionRun::reportTranscriptionFailure(const QString &description)
{
    m_progress.isTranscribing = false;
    m_progress.step = failureStep(description);
    publish();
}

void TranscriptionRun::reportRunFailure(const AppError &error, const QString &logPrefix)
{
    // Lowered for every kind of failure; in a run that is not chunked it has no further effect.
    m_progress.isProcessingChunks = false;
    // This case returns early: nothing is logged and the step keeps its last text, so fileTooLarge
    // alone carries the reason.
    if (isRequestTooLarge(error)) {
        m_progress.isTranscribing = false;
        m_progress.fileTooLarge = true;
        publish();
        return;
    }
    ConsoleLog::write(logPrefix + error.description());
    reportTranscriptionFailure(error.description());
}

void TranscriptionRun::publishChunkStart(int index, int)
{
    if (isCancelled())
        return;
    // Stored from 1, so that 0 can mean that no chunk has started: index 2 is kept as 3.
    // showChunkedProgress subtracts the 1 again.
    m_progress.currentChunkIndex = index + 1;
    showChunkedProgress(0);
}

void TranscriptionRun::publishChunkLoading()
{
    if (isCancelled())
        return;
    // The whole run's progress stays: only the step says what happens now.
    m_progress.isTranscribing = true;
    m_progress.step = runText("Loading audio...");
    publish();
}

void TranscriptionRun::publishChunkResults(const ChunkResults &results)
{
    // An empty set is ignored, so the results sized by beginChunkedRun stay in place.
    if (isCancelled() || results.count() == 0)
        return;
    *m_finished = results;
    // Passes 0 because the results say nothing about how far an unfinished chunk has got; the bar
    // keeps its earlier value if that was higher.
    showChunkedProgress(0);
}

// Weighs chunks by their length, not their number. With lengths of 600, 600 and 300 seconds, the
// first finished and the second half done, doneSeconds is 600 + 300 = 900 of 1500, so the bar
// stands at 0.6 and the step says 1 of 3 chunks. Does nothing until beginChunkedRun has set the
// plan.
void TranscriptionRun::showChunkedProgress(double fractionOfCurrent)
{
    if (!m_plan || !m_finished || m_plan->count() == 0)
        return;
    double doneSeconds = 0;
    double total = 0;
    int finished = 0;
    // Sums only the chunks of this run: when one gap is being filled, that chunk alone spans the
    // bar from 0 to 1.
    for (const int chunk : m_runChunks) {
        total += m_plan->range(chunk).length;
        if (m_finished->isFinished(chunk)) {
            doneSeconds += m_plan->range(chunk).length;
            ++finished;
        }
    }
    // Gives -1 before the first chunk starts, which is not in m_runChunks, so nothing is added.
    // The test for finished chunks keeps the current one from being counted twice.
    const int current = int(m_progress.currentChunkIndex) - 1;
    if (m_runChunks.contains(current) && !m_finished->isFinished(current))
        doneSeconds += fractionOfCurrent * m_plan->range(current).length;
    // Windows may report out of order: the bar never goes back within a run.
    m_progress.fraction = std::max(m_progress.fraction, total > 0 ? std::clamp(doneSeconds / total, 0.0, 1.0) : 0.0);
    // The times come from the sum just computed, while the bar holds its highest value, so the two
    // need not match exactly.
    m_progress.step = QStringLiteral("%1 of %2 chunks transcribed · %3 of %4")
                          .arg(finished)
                          .arg(m_runChunks.size())
                          .arg(TranscriptGaps::clockText(doneSeconds), TranscriptGaps::clockText(total));
    publish();
}

void TranscriptionRun::applyDecodingProgress(const TranscriptionProgress &report, bool wholeFile)
{
    if (isCancelled())
        return;
    Progress &progress = m_progress;
    // Window numbers start at 0 in the reports and at 1 in what is shown.
    progress.currentChunk = report.windowId + 1;
    if (wholeFile) {
        // The total grows with the highest window reported so far. If window 3 has made it 4, a
        // late report for window 1 gives "Processing chunk 2 of 4" and a fraction of 0.5.
        progress.totalChunks = std::max(progress.totalChunks, progress.currentChunk);
        progress.fraction = double(progress.currentChunk) / double(std::max<qint64>(progress.totalChunks, 1));
        progress.step =
            QStringLiteral("Processing chunk %1 of %2").arg(progress.currentChunk).arg(progress.totalChunks);
    }
    // A report at least as long as the text held replaces it, as "Hello world" does "Hello wor". A
    // shorter one, or the first for a window, starts a new entry and takes over the report's
    // fallback count, which a growing text leaves alone.
    auto entry = progress.chunks.find(report.windowId);
    if (entry != progress.chunks.end() && !entry->second.chunkText.isEmpty()
        && report.text.size() >= entry->second.chunkText.last().size())
        entry->second.chunkText.last() = report.text;
    else
        progress.chunks[report.windowId] = ChunkProgress{{report.text}, qint64(report.fallbacks)};
    if (wholeFile) {
        // The map is ordered by window number, so the lines come out in that order even if the
        // reports did not.
        QStringList texts;
        for (const auto &[window, chunk] : progress.chunks)
            texts.append(chunk.chunkText);
        progress.currentText = texts.join(QLatin1Char('\n'));
    }
    ++progress.decodingLoops;
    if (!wholeFile && m_plan) {
        // The engine decodes 30-second windows in audio order: how far into
        // the chunk under way it has got, never the whole chunk before it ends.
        const int current = int(progress.currentChunkIndex) - 1;
        // Stays 0 while no chunk is under way, which also avoids the division by zero below.
        const double length = current >= 0 && current < m_plan->count() ? m_plan->range(current).length : 0;
        // In a chunk of 600 seconds, window 9 gives 10 * 30 / 600 = 0.5, and window 19 would give
        // 1.0 and is held at 0.99. showChunkedProgress publishes by itself, hence the return
        // without another publish.
        showChunkedProgress(length > 0 ? std::min(0.99, (report.windowId + 1) * 30.0 / length) : 0);
        return;
    }
    publish();
}

} // namespace quorvel
