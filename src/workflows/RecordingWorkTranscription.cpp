// Transcription runs: the provider and path of a run, on-device runs (whole
// or in chunks), cloud runs (one request, or OpenAI in chunks), cancelling.

#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/store/DocumentStore.h"
#include "services/RecordingManager.h"
#include "services/RecordingMirror.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include "ai/GroqAPI.h"
#include "ai/OpenAIAPI.h"
#include "models/TranscriptionSettings.h"
#include "platform/files/FileManager.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"
#include "services/RecordingFiles.h"
#include "services/RecordingInfoUpdates.h"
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
#include "transcription/TranscriptionRoute.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

// Not named `localized`: in a unity batch it would hide quorvel::localized
// from the sources after this one.
QString translated(const char *text)
{
    return QCoreApplication::translate("RecordingWork", text);
}

AppError runError(const QString &description)
{
    return AppError(QString::fromLatin1(RecordingWork::errorDomain), -1, description);
}

const QString noUsableTranscription = QStringLiteral("No usable transcription was generated");
const QString partialStep = QStringLiteral("Completed with some errors. Partial transcription saved.");

ProviderId cloudService(const TranscriptionProvider &provider)
{
    return provider.kind == TranscriptionProvider::Kind::Groq ? ProviderId::Groq : ProviderId::OpenAI;
}

// The reason a cloud run cannot start: its service has no key (or URL).
std::optional<QString> missingServiceProblem(const ProviderSettings &settings, const TranscriptionProvider &provider)
{
    const ProviderId service = cloudService(provider);
    try {
        settings.endpoint(service);
    } catch (const AppError &) {
        return QStringLiteral("No key is set for %1 transcription. Enter it in Settings > Models, or turn on "
                              "On-device transcription there.")
            .arg(providerName(service));
    }
    return std::nullopt;
}

struct AudioFile
{
    bool exists = false;
    std::optional<qint64> size;
};

std::function<AudioFile()> inspectJob(QString path)
{
    return [path = std::move(path)] {
        const QFileInfo info(path);
        if (!info.isFile())
            return AudioFile{};
        return AudioFile{true, info.size()};
    };
}

CloudChunkRun::Upload openAIUpload(ProviderSettings settings)
{
    return [settings](QString path) { return OpenAIAPI(settings).transcribeAudio(path); };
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

// The engine's progress reports, answered on its threads by the early-stop
// rule and applied on the main thread; the work is held weakly.
ProgressCallback decodingCallback(QPointer<RecordingWork> model, EarlyStopRule rule, bool wholeFile,
                                  void (RecordingWork::*apply)(const TranscriptionProgress &, bool))
{
    return [model, rule, wholeFile, apply](const TranscriptionProgress &report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, report, wholeFile, apply] {
                if (model)
                    ((*model).*apply)(report, wholeFile);
            },
            Qt::QueuedConnection);
        return rule.answer(report);
    };
}

ChunkRun::Events chunkEvents(QPointer<RecordingWork> model, void (RecordingWork::*started)(int, int),
                             void (RecordingWork::*finished)(const ChunkResults &))
{
    return {[model, started](int index, int count) {
                if (model)
                    ((*model).*started)(index, count);
            },
            [model, finished](const ChunkResults &results) {
                if (model)
                    ((*model).*finished)(results);
            }};
}

std::function<void()> chunkLoading(QPointer<RecordingWork> model, void (RecordingWork::*loading)())
{
    return [model, loading] {
        if (model)
            ((*model).*loading)();
    };
}

} // namespace

void RecordingWork::transcribe()
{
    detached(runTranscription(), QStringLiteral("Transcription"));
}

QCoro::Task<> RecordingWork::runTranscription()
{
    if (m_isTranscribing || m_runActive)
        co_return;
    QPointer<RecordingWork> self(this);
    setIsTranscribing(true);
    setRunActive(true);
    auto cancellation = std::make_shared<RunCancellation>();
    m_runCancellation = cancellation.get();
    // Work ended mid-run (its session ended) stops the run.
    connect(this, &QObject::destroyed, cancellation.get(), &RunCancellation::cancel);
    auto running = transcribeWithPath(cancellation);
    co_await std::move(running);
    if (!self)
        co_return;
    setRunActive(false);
}

QCoro::Task<> RecordingWork::transcribeWithPath(std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    const double duration = m_recording ? m_recording->duration : 0;
    auto locating = locateAudioFile();
    co_await std::move(locating);
    if (!self || cancellation->isCancelled())
        co_return;
    const QString audioPath = m_audioURL.toLocalFile();
    AudioFile file;
    if (!audioPath.isEmpty()) {
        auto inspecting = runOffThread(inspectJob(audioPath));
        file = co_await std::move(inspecting);
    }
    if (!self || cancellation->isCancelled())
        co_return;
    if (!file.exists) {
        ConsoleLog::write(QStringLiteral("Transcription setup error: Audio file not available"));
        reportSetupFailure(QStringLiteral("Audio file not available"));
        co_return;
    }
    const TranscriptionProvider provider = chooseTranscriptionProvider();
    m_runOrigin.reset();
    if (provider.kind != TranscriptionProvider::Kind::OnDevice) {
        m_runOrigin = TranscriptOrigin::cloud(m_services.transcriptionSettings.selectedModel());
        if (const std::optional<QString> problem = missingServiceProblem(providerSettings(), provider)) {
            ConsoleLog::write(QStringLiteral("Transcription setup error: ") + *problem);
            reportSetupFailure(*problem);
            co_return;
        }
    }
    using Path = TranscriptionRoute::Path;
    const Path path = TranscriptionRoute::choose(provider, duration, file.size);
    if (path == Path::OnDeviceInChunks) {
        auto running = transcribeLocallyInChunks(audioPath, cancellation);
        co_await std::move(running);
    } else if (path == Path::OnDeviceWhole) {
        auto running = transcribeLocally(audioPath, cancellation);
        co_await std::move(running);
    } else if (path == Path::OpenAIInChunks) {
        auto running = transcribeWithOpenAIInChunks(audioPath, cancellation);
        co_await std::move(running);
    } else {
        // Groq never goes in chunks: a large file is re-encoded and the copy sent whole.
        auto running = transcribeInOneRequest(audioPath, provider, path == Path::GroqCompressedCopy,
                                              path == Path::GroqCompressedCopy || path == Path::GroqLong, cancellation);
        co_await std::move(running);
    }
}

void RecordingWork::cancelTranscription()
{
    if (m_runCancellation)
        m_runCancellation->cancel();
    m_runCancellation = nullptr;
    setIsTranscriptionCancelled(true);
    setIsTranscribing(false);
    setIsProcessingChunks(false);
}

bool RecordingWork::runIsLive(const std::shared_ptr<RunCancellation> &cancellation) const
{
    return !cancellation->isCancelled();
}

QCoro::Task<> RecordingWork::locateAudioFile()
{
    if (!m_recording)
        co_return;
    QPointer<RecordingWork> self(this);
    const QString fileName = m_recording->fileName;
    const QString path = QDir(RecordingFiles::folder()).filePath(fileName);
    AudioFile file;
    // A name that is not one plain file name never becomes a path.
    if (FileManager::isPlainFileName(fileName)) {
        auto inspecting = runOffThread(inspectJob(path));
        file = co_await std::move(inspecting);
    }
    if (!self)
        co_return;
    if (file.exists) {
        setAudioURL(QUrl::fromLocalFile(path));
        setLoadError(false);
        co_return;
    }
    // Made on another computer, or lost here: the sync folder's copy plays,
    // once the player has waited for it to arrive whole.
    auto mirroring = m_services.recordingMirror.mirroredCopyOf(fileName);
    const std::optional<QString> mirrored = co_await std::move(mirroring);
    if (!self)
        co_return;
    if (mirrored) {
        setAudioURL(QUrl::fromLocalFile(*mirrored));
        setLoadError(false);
        co_return;
    }
    ConsoleLog::write(QStringLiteral("Local audio file not found at: ") + path);
    setLoadError(true);
}

TranscriptionProvider RecordingWork::chooseTranscriptionProvider() const
{
    return TranscriptionProvider::choose(m_services.modelSettings.defaultLocalModel(),
                                         m_services.transcriptionSettings.selectedModel());
}

bool RecordingWork::isRequestTooLargeError(const AppError &error)
{
    return isRequestTooLarge(error);
}

void RecordingWork::setChunkExporter(std::shared_ptr<AudioRangeExporter> exporter)
{
    m_chunkExporter = std::move(exporter);
}

QCoro::Task<> RecordingWork::transcribeLocally(QString audioPath, std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    setIsTranscribing(true);
    setTranscriptionProgress(0);
    setCurrentTranscriptionStep(translated("Loading audio..."));
    auto waiting = engineForRun(cancellation);
    const std::shared_ptr<SpeechEngine> engine = co_await std::move(waiting);
    if (!self || !engine)
        co_return;
    std::optional<AppError> failure;
    std::vector<float> samples;
    try {
        auto loading = cancellation->unlessCancelled(OnDeviceTranscriber::loadSamples(audioPath, cancellation->flag()));
        samples = (co_await std::move(loading)).value_or(std::vector<float>());
    } catch (const AppError &error) {
        failure = error;
    }
    if (!self || !runIsLive(cancellation))
        co_return;
    if (failure) {
        setIsTranscribing(false);
        setCurrentTranscriptionStep(translated("Failed to load audio"));
        co_return;
    }
    QString transcript;
    try {
        auto transcribing = cancellation->unlessCancelled(OnDeviceTranscriber::transcribe(
            engine, std::move(samples),
            decodingCallback(self, EarlyStopRule(compressionCheckWindow(), DecodingOptions{}), true,
                             &RecordingWork::applyDecodingProgress),
            cancellation->flag()));
        transcript = (co_await std::move(transcribing)).value_or(QString());
    } catch (const AppError &error) {
        failure = error;
    }
    if (!self || !runIsLive(cancellation))
        co_return;
    if (failure) {
        reportTranscriptionFailure(failure->description());
        co_return;
    }
    if (transcript.trimmed().isEmpty()) {
        reportTranscriptionFailure(noUsableTranscription);
        co_return;
    }
    auto storing = storeAndPublish(transcript, translated("Transcription complete"), cancellation);
    co_await std::move(storing);
}

QCoro::Task<> RecordingWork::transcribeLocallyInChunks(QString audioPath, std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    const ChunkPlan plan = beginChunkedRun();
    auto waiting = engineForRun(cancellation);
    const std::shared_ptr<SpeechEngine> engine = co_await std::move(waiting);
    if (!self || !engine)
        co_return;
    const QString logPrefix = QStringLiteral("Error in chunk processing: ");
    const QString folder = makeChunkFolder(logPrefix);
    if (folder.isEmpty())
        co_return;
    auto run = std::make_shared<OnDeviceChunkRun>(
        engine, audioPath, plan, folder, m_chunkExporter ? m_chunkExporter : AudioRangeExporter::ffmpeg(), cancellation,
        decodingCallback(self, EarlyStopRule(compressionCheckWindow(), DecodingOptions{}), false,
                         &RecordingWork::applyDecodingProgress),
        chunkEvents(self, &RecordingWork::publishChunkStart, &RecordingWork::publishChunkResults),
        chunkLoading(self, &RecordingWork::publishChunkLoading));
    auto running = run->run();
    const ChunkResults results = co_await std::move(running);
    ChunkFolder::remove(folder);
    if (!self)
        co_return;
    auto finishing = finishChunkedRun(results, runError(noUsableTranscription), logPrefix, cancellation);
    co_await std::move(finishing);
}

QCoro::Task<> RecordingWork::transcribeWithOpenAIInChunks(QString audioPath,
                                                          std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    const ChunkPlan plan = beginChunkedRun();
    const QString logPrefix = QStringLiteral("Error in OpenAI chunked transcription: ");
    const QString folder = makeChunkFolder(logPrefix);
    if (folder.isEmpty())
        co_return;
    auto run = std::make_shared<CloudChunkRun>(
        audioPath, plan, folder, m_chunkExporter ? m_chunkExporter : AudioRangeExporter::ffmpeg(), cancellation,
        openAIUpload(providerSettings()),
        chunkEvents(self, &RecordingWork::publishChunkStart, &RecordingWork::publishChunkResults));
    auto running = run->run();
    const ChunkResults results = co_await std::move(running);
    ChunkFolder::remove(folder);
    if (!self)
        co_return;
    auto finishing = finishChunkedRun(results, run->tooLargeRefusal().value_or(runError(noUsableTranscription)),
                                      logPrefix, cancellation);
    co_await std::move(finishing);
}

QCoro::Task<std::shared_ptr<SpeechEngine>> RecordingWork::engineForRun(std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    std::shared_ptr<SpeechEngine> engine;
    std::optional<AppError> failure;
    try {
        auto waiting = m_services.modelCoordinator.loadedEngine();
        engine = co_await std::move(waiting);
    } catch (const AppError &error) {
        failure = error;
    }
    if (!self || !runIsLive(cancellation))
        co_return std::shared_ptr<SpeechEngine>();
    if (failure) {
        setIsProcessingChunks(false);
        ConsoleLog::write(QStringLiteral("Transcription setup error: ") + failure->description());
        reportSetupFailure(failure->description());
        co_return std::shared_ptr<SpeechEngine>();
    }
    if (engine)
        m_runOrigin = TranscriptOrigin::onDevice(engine->modelName());
    co_return engine;
}

QString RecordingWork::makeChunkFolder(const QString &logPrefix)
{
    try {
        return ChunkFolder::create();
    } catch (const AppError &error) {
        reportRunFailure(error, logPrefix);
    }
    return {};
}

ChunkPlan RecordingWork::beginChunkedRun()
{
    const ChunkPlan plan(m_recording ? m_recording->duration : 0);
    setIsProcessingChunks(true);
    setTotalChunks(plan.count());
    setCurrentChunkIndex(0);
    setCurrentTranscriptionStep(QStringLiteral("Starting chunk processing..."));
    return plan;
}

QCoro::Task<> RecordingWork::finishChunkedRun(ChunkResults results, AppError withoutText, QString logPrefix,
                                              std::shared_ptr<RunCancellation> cancellation)
{
    if (!runIsLive(cancellation))
        co_return;
    if (!results.hasUsableText()) {
        reportRunFailure(withoutText, logPrefix);
        co_return;
    }
    auto storing = storeAndPublish(
        results.joined(), results.anyFailed() ? partialStep : translated("Transcription complete"), cancellation);
    co_await std::move(storing);
}

QCoro::Task<> RecordingWork::transcribeInOneRequest(QString audioPath, TranscriptionProvider provider,
                                                    bool compressFirst, bool longRecording,
                                                    std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    QString copy;
    if (compressFirst) {
        std::optional<AppError> failure;
        try {
            auto compressing =
                cancellation->unlessCancelled(AudioCompression::compress(audioPath, cancellation->stopToken()));
            copy = (co_await std::move(compressing)).value_or(QString());
        } catch (const AppError &error) {
            failure = error;
        }
        if (!self || !runIsLive(cancellation)) {
            QFile::remove(copy);
            co_return;
        }
        if (failure) {
            ConsoleLog::write(QStringLiteral("Transcription setup error: ") + failure->description());
            reportSetupFailure(failure->description());
            co_return;
        }
    }
    std::optional<QString> transcript;
    std::optional<AppError> failure;
    try {
        auto sending =
            cancellation->unlessCancelled(uploadOnce(providerSettings(), provider, copy.isEmpty() ? audioPath : copy));
        transcript = co_await std::move(sending);
    } catch (const AppError &error) {
        failure = error;
    }
    if (!copy.isEmpty())
        QFile::remove(copy);
    if (!self || !runIsLive(cancellation))
        co_return;
    const QString logPrefix = provider.kind == TranscriptionProvider::Kind::OpenAI
        ? QStringLiteral("Error in OpenAI direct transcription: ")
        : longRecording ? QStringLiteral("Error in Groq transcription: ")
                        : QStringLiteral("Error in Groq direct transcription: ");
    if (failure) {
        reportRunFailure(*failure, logPrefix);
        co_return;
    }
    if (!transcript || transcript->trimmed().isEmpty()) {
        reportRunFailure(runError(noUsableTranscription), logPrefix);
        co_return;
    }
    auto storing = storeAndPublish(*transcript, translated("Transcription complete"), cancellation);
    co_await std::move(storing);
}

QCoro::Task<bool> RecordingWork::storeAndPublish(QString transcript, QString doneStep,
                                                 std::shared_ptr<RunCancellation> cancellation)
{
    QPointer<RecordingWork> self(this);
    // Shown while it is stored, and kept on screen should storing fail.
    setCurrentText(transcript);
    auto storing = keepTranscript(transcript, doneStep);
    const bool stored = co_await std::move(storing);
    co_return self &&runIsLive(cancellation) && stored;
}

void RecordingWork::saveTranscriptAgain()
{
    if (m_unsavedTranscript)
        detached(keepTranscript(*m_unsavedTranscript, translated("Transcription complete")),
                 QStringLiteral("Saving a transcript again"));
}

// A transcript that could not be stored is kept (a cloud run is paid for):
// it stays on screen and saveTranscriptAgain() tries once more.
QCoro::Task<bool> RecordingWork::keepTranscript(QString transcript, QString doneStep)
{
    QPointer<RecordingWork> self(this);
    setUnsavedTranscript(std::nullopt);
    std::optional<AppError> failure;
    try {
        auto storing = storeTranscript(transcript);
        co_await std::move(storing);
    } catch (const AppError &error) {
        failure = error;
    }
    if (!self)
        co_return false;
    setIsProcessingChunks(false);
    if (failure) {
        ConsoleLog::write(QStringLiteral("Error storing the transcript: ") + failure->description());
        setUnsavedTranscript(transcript);
        reportTranscriptionFailure(failure->description());
        co_return false;
    }
    setIsTranscribing(false);
    setCurrentTranscriptionStep(doneStep);
    setTranscriptionProgress(1);
    setTranscriptionText(transcript);
    // The summary, title and action items follow with their own busy state.
    detached(followTranscript(transcript), QStringLiteral("Summarising a new transcript"));
    if (m_recording) {
        Recording updated = *m_recording;
        updated.transcription = transcript;
        setRecording(updated);
        if (m_recordings) {
            auto listing = m_recordings->updateRecordingChatId(updated);
            co_await std::move(listing);
        }
    }
    co_return true;
}

void RecordingWork::reportRunFailure(const AppError &error, const QString &logPrefix)
{
    setIsProcessingChunks(false);
    if (isRequestTooLargeError(error)) {
        setIsTranscribing(false);
        setShowFileTooLargeAlert(true);
        return;
    }
    ConsoleLog::write(logPrefix + error.description());
    reportTranscriptionFailure(error.description());
}

void RecordingWork::publishChunkStart(int index, int count)
{
    if (m_runCancellation.isNull())
        return;
    setCurrentChunkIndex(index + 1);
    setCurrentTranscriptionStep(QStringLiteral("Processing chunk %1 of %2").arg(index + 1).arg(count));
}

void RecordingWork::publishChunkLoading()
{
    if (m_runCancellation.isNull())
        return;
    setIsTranscribing(true);
    setTranscriptionProgress(0);
    setCurrentTranscriptionStep(translated("Loading audio..."));
}

void RecordingWork::publishChunkResults(const ChunkResults &results)
{
    if (m_runCancellation.isNull() || results.count() == 0)
        return;
    setTranscriptionProgress(double(results.finishedCount()) / results.count());
}

void RecordingWork::applyDecodingProgress(const TranscriptionProgress &report, bool wholeFile)
{
    if (m_runCancellation.isNull())
        return;
    const qint64 fallbacks = qint64(report.fallbacks);
    setCurrentChunk(report.windowId + 1);
    if (m_currentChunk > m_totalChunks)
        setTotalChunks(m_currentChunk);
    setTranscriptionProgress(double(m_currentChunk) / double(std::max<qint64>(m_totalChunks, 1)));
    setCurrentTranscriptionStep(QStringLiteral("Processing chunk %1 of %2").arg(m_currentChunk).arg(m_totalChunks));
    std::map<qint64, ChunkProgress> chunks = m_currentChunks;
    auto entry = chunks.find(report.windowId);
    if (entry != chunks.end() && !entry->second.chunkText.isEmpty()
        && report.text.size() >= entry->second.chunkText.last().size())
        entry->second.chunkText.last() = report.text;
    else
        chunks[report.windowId] = ChunkProgress{{report.text}, fallbacks};
    setCurrentChunks(std::move(chunks));
    if (wholeFile) {
        QStringList texts;
        for (const auto &[window, progress] : m_currentChunks)
            texts.append(progress.chunkText);
        setCurrentText(texts.join(QLatin1Char('\n')));
    }
    setCurrentDecodingLoops(m_currentDecodingLoops + 1);
}

} // namespace quorvel
