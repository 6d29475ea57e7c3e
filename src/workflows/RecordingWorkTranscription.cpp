// Transcription runs: starting one (a TranscriptionRun), showing its
// progress, cancelling it, and keeping its transcript.

#include "workflows/RecordingWork.h"

#include "workflows/TranscriptionRun.h"

#include "platform/files/FileManager.h"
#include "platform/files/HeldFile.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"
#include "services/RecordingFiles.h"
#include "services/RecordingInfoUpdates.h"
#include "services/RecordingMirror.h"
#include "transcription/AudioRangeExporter.h"
#include "transcription/TranscriptGaps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quorvel {

namespace {

// Not named `localized`: in a unity batch it would hide quorvel::localized
// from the sources after this one.
QString translated(const char *text)
{
    return QCoreApplication::translate("RecordingWork", text);
}

struct AudioFile
{
    bool exists = false;
};

std::function<AudioFile()> inspectJob(QString path)
{
    return [path = std::move(path)] { return AudioFile{QFileInfo(path).isFile()}; };
}

} // namespace

void RecordingWork::transcribe()
{
    detached(runTranscription(), QStringLiteral("Transcription"));
}

void RecordingWork::redoMissingParts()
{
    if (canRedoMissingParts())
        detached(runTranscription(m_transcriptionText), QStringLiteral("Transcribing missing parts"));
}

QString RecordingWork::transcriptGapNotice() const
{
    if (!m_transcriptionText || !TranscriptGaps::hasGaps(*m_transcriptionText))
        return {};
    const QStringList spans = TranscriptGaps::missingSpans(*m_transcriptionText);
    const QString missing = spans.isEmpty()
        ? translated("Parts of this transcript could not be transcribed.")
        : translated("Parts of this transcript could not be transcribed: %1.").arg(spans.join(QStringLiteral(", ")));
    return missing + QLatin1Char(' ')
        + translated("No summary or action items are made from it until they are; analyses and questions are "
                     "told it is incomplete.");
}

bool RecordingWork::canRedoMissingParts() const
{
    return m_transcriptionText && !TranscriptGaps::missingChunks(*m_transcriptionText).isEmpty();
}

QCoro::Task<> RecordingWork::runTranscription(std::optional<QString> gapped)
{
    if (m_isTranscribing || m_run)
        co_return;
    QPointer<RecordingWork> self(this);
    setIsTranscribing(true);
    m_run = newTranscriptionRun();
    updateBusy();
    auto running = transcribeWith(m_run, std::move(gapped));
    co_await std::move(running);
    if (!self)
        co_return;
    m_run.reset();
    updateBusy();
}

// Made outside the coroutine: GCC 12 may lose the captures of a lambda
// written inside one.
std::shared_ptr<TranscriptionRun> RecordingWork::newTranscriptionRun()
{
    QPointer<RecordingWork> self(this);
    return std::make_shared<TranscriptionRun>(
        m_services, m_chunkExporter ? m_chunkExporter : AudioRangeExporter::ffmpeg(), compressionCheckWindow(),
        transcriptionState(), [self](const TranscriptionRun::Progress &progress) {
            if (self)
                self->applyRunProgress(progress);
        });
}

QCoro::Task<> RecordingWork::transcribeWith(std::shared_ptr<TranscriptionRun> run, std::optional<QString> gapped)
{
    QPointer<RecordingWork> self(this);
    const double duration = m_recording ? m_recording->duration : 0;
    auto locating = locateAudioFile();
    co_await std::move(locating);
    if (!self || run->isCancelled())
        co_return;
    // Held for the whole run: a file located again meanwhile does not
    // close the one this run reads.
    const std::shared_ptr<const HeldFile> heldFile = m_audioFile;
    auto running = run->run(heldFile ? heldFile->path() : m_audioURL.toLocalFile(), duration, std::move(gapped));
    const TranscriptionRun::Outcome outcome = co_await std::move(running);
    if (!self || !outcome.transcript)
        co_return;
    m_runOrigin = outcome.origin;
    // Shown while it is stored, and kept on screen should storing fail.
    setCurrentText(*outcome.transcript);
    auto keeping = keepTranscript(*outcome.transcript, outcome.doneStep);
    co_await std::move(keeping);
}

TranscriptionRun::Progress RecordingWork::transcriptionState() const
{
    TranscriptionRun::Progress state;
    state.isTranscribing = m_isTranscribing;
    state.isProcessingChunks = m_isProcessingChunks;
    state.fraction = m_transcriptionProgress;
    state.step = m_currentTranscriptionStep;
    state.currentChunk = m_currentChunk;
    state.totalChunks = m_totalChunks;
    state.currentChunkIndex = m_currentChunkIndex;
    state.currentText = m_currentText;
    state.chunks = m_currentChunks;
    state.decodingLoops = m_currentDecodingLoops;
    state.fileTooLarge = m_showFileTooLargeAlert;
    return state;
}

void RecordingWork::applyRunProgress(const TranscriptionRun::Progress &progress)
{
    setIsTranscribing(progress.isTranscribing);
    setIsProcessingChunks(progress.isProcessingChunks);
    setTranscriptionProgress(progress.fraction);
    setCurrentTranscriptionStep(progress.step);
    setCurrentChunk(progress.currentChunk);
    setTotalChunks(progress.totalChunks);
    setCurrentChunkIndex(progress.currentChunkIndex);
    setCurrentText(progress.currentText);
    setCurrentChunks(progress.chunks);
    setCurrentDecodingLoops(progress.decodingLoops);
    setShowFileTooLargeAlert(progress.fileTooLarge);
}

void RecordingWork::cancelTranscription()
{
    if (m_run)
        m_run->cancel();
    setIsTranscriptionCancelled(true);
    setIsTranscribing(false);
    setIsProcessingChunks(false);
    // Nothing of the stopped run's progress stays on screen.
    setCurrentTranscriptionStep(QString());
    setTranscriptionProgress(0);
    setCurrentChunk(0);
    setTotalChunks(0);
    setCurrentChunkIndex(0);
}

void RecordingWork::endForDeletedRecording()
{
    m_recordingDeleted = true;
    if (m_run)
        cancelTranscription();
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
    std::optional<RecordingMirror::MirroredCopy> mirrored = co_await std::move(mirroring);
    if (!self)
        co_return;
    if (mirrored) {
        setAudio(QUrl::fromLocalFile(mirrored->path), std::move(mirrored->file));
        setLoadError(false);
        co_return;
    }
    ConsoleLog::write(QStringLiteral("Local audio file not found at: ") + path);
    setLoadError(true);
}

void RecordingWork::setChunkExporter(std::shared_ptr<AudioRangeExporter> exporter)
{
    m_chunkExporter = std::move(exporter);
}

void RecordingWork::saveTranscriptAgain()
{
    if (m_unsavedTranscript)
        detached(keepTranscript(*m_unsavedTranscript, translated("Transcription complete")),
                 QStringLiteral("Saving a transcript again"));
}

QCoro::Task<> RecordingWork::storeRunTranscript(QString transcript)
{
    // The stored transcript with gaps is the one whose missing parts a run
    // transcribed: it is changed, never joined by a second transcript.
    const std::optional<Message> stored = transcriptMessage();
    if (stored && m_chatRoomService && TranscriptGaps::hasGaps(stored->messageText)) {
        auto updating = m_chatRoomService->updateMessage(*stored, transcript, std::nullopt);
        co_await std::move(updating);
        co_return;
    }
    auto storing = storeTranscript(transcript);
    co_await std::move(storing);
}

// A transcript that could not be stored is kept (a cloud run is paid for):
// it stays on screen and saveTranscriptAgain() tries once more.
QCoro::Task<> RecordingWork::keepTranscript(QString transcript, QString doneStep)
{
    QPointer<RecordingWork> self(this);
    setUnsavedTranscript(std::nullopt);
    std::optional<AppError> failure;
    try {
        auto storing = storeRunTranscript(transcript);
        co_await std::move(storing);
    } catch (const AppError &error) {
        failure = error;
    }
    // A recording deleted while its transcript was stored gets nothing more.
    if (!self || m_recordingDeleted)
        co_return;
    setIsProcessingChunks(false);
    if (failure) {
        ConsoleLog::write(QStringLiteral("Error storing the transcript: ") + failure->description());
        setUnsavedTranscript(transcript);
        reportTranscriptionFailure(failure->description());
        co_return;
    }
    setIsTranscribing(false);
    setCurrentTranscriptionStep(doneStep);
    setTranscriptionProgress(1);
    setTranscriptionText(transcript);
    // The summary, title and action items follow with their own busy state;
    // for a transcript with gaps they wait until its missing parts are
    // transcribed (transcriptGapNotice says so).
    if (!TranscriptGaps::hasGaps(transcript))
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
}

} // namespace quorvel
