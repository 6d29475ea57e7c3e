#pragma once

#include "transcription/ChunkPlan.h"
#include "transcription/ChunkResults.h"
#include "transcription/TranscriptOrigin.h"
#include "transcription/TranscriptionProvider.h"
#include "workflows/WorkflowServices.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

class AppError;
class AudioRangeExporter;

class RunCancellation;
class SpeechEngine;
struct TranscriptionProgress;

// One transcription of a recording's audio file, start to end: it chooses
// the provider and the path (on the device or through OpenAI or Groq, whole
// or in 600-second chunks), transcribes, and gives the transcript; storing
// it is the recording's work's. It publishes its state as one value, on the
// main thread, after each change; nothing once cancelled. It keeps itself
// alive while it runs (whoever started it may go meanwhile) and removes its
// chunk files and copies, also when cancelled. Main thread only.
class TranscriptionRun : public std::enable_shared_from_this<TranscriptionRun>
{
public:
    // Live decoding texts of one engine window of an on-device run.
    struct ChunkProgress
    {
        QStringList chunkText;
        qint64 fallbacks = 0;
        bool operator==(const ChunkProgress &) const = default;
    };

    // What the run shows. A run goes on from the state it is given, so what
    // it does not change stays as it was shown.
    struct Progress
    {
        bool isTranscribing = false;
        bool isProcessingChunks = false;
        // From 0 to 1.
        double fraction = 0;
        QString step;
        // The engine window under way (from 1) of a whole file; the windows
        // known so far, or the chunks of a chunked run.
        qint64 currentChunk = 0;
        qint64 totalChunks = 0;
        // The 600-second chunk under way (from 1).
        qint64 currentChunkIndex = 0;
        // The text so far of a whole file transcribed on the device.
        QString currentText;
        std::map<qint64, ChunkProgress> chunks;
        qint64 decodingLoops = 0;
        // A service refused the file as too large.
        bool fileTooLarge = false;
    };

    // A transcript to store, with the step to show once it is stored and the
    // model that made it; no transcript when the run failed (its progress
    // says why) or was cancelled.
    struct Outcome
    {
        std::optional<QString> transcript;
        QString doneStep;
        std::optional<TranscriptOrigin> origin;
    };

    using Publish = std::function<void(const Progress &)>;

    // `services` outlive the run; `exporter` cuts the chunk files.
    TranscriptionRun(WorkflowServices services, std::shared_ptr<AudioRangeExporter> exporter,
                     double compressionCheckWindow, Progress start, Publish publish);
    ~TranscriptionRun();

    // Transcribes the file at `audioPath` (empty: none was found) of
    // `duration` seconds. Never fails: a failure is the run's progress.
    // Given the transcript of an earlier run that has gaps (TranscriptGaps),
    // transcribes only its missing chunks and gives it with their texts in
    // place (a chunk that fails again keeps its gap).
    QCoro::Task<Outcome> run(QString audioPath, double duration, std::optional<QString> gapped = std::nullopt);
    // Ends the run at once: nothing more is published or given.
    void cancel();
    bool isCancelled() const;

    const Progress &progress() const { return m_progress; }

    // The step shown after a failure: "Transcription failed: " and the
    // description, which the cloud clients already begin with that prefix
    // (it is then not said twice).
    static QString failureStep(const QString &description);
    // Where a run started now sends the audio: what the views tell the
    // user before they press "Transcribe", and what the run then does.
    static TranscriptionProvider chooseProvider(const WorkflowServices &services);

private:
    QCoro::Task<Outcome> transcribeWithPath(QString audioPath, double duration, std::optional<QString> gapped);
    QCoro::Task<Outcome> transcribeLocally(QString audioPath);
    QCoro::Task<Outcome> transcribeLocallyInChunks(QString audioPath, double duration, std::optional<QString> gapped);
    QCoro::Task<Outcome> transcribeInCloudChunks(QString audioPath, double duration, TranscriptionProvider provider,
                                                 std::optional<QString> gapped);
    QCoro::Task<Outcome> transcribeInOneRequest(QString audioPath, TranscriptionProvider provider, bool compressFirst,
                                                bool longRecording);
    // The loaded speech engine (waiting for its load); none, with the setup
    // failure reported, when there is no model, or when the run was cancelled.
    QCoro::Task<std::shared_ptr<SpeechEngine>> engineForRun();
    // The chunk state at the start of a chunked run of the whole recording
    // or of the missing chunks of `gapped`, and the run's plan.
    ChunkPlan beginChunkedRun(double duration, const std::optional<QString> &gapped);
    // A new chunk folder for a run of `audioPath`; empty, with the failure
    // reported, when none can be made.
    QString makeChunkFolder(const QString &audioPath, const QString &logPrefix);
    // Fails with `withoutText` when no chunk gave text, else gives the
    // joined transcript, a gap in place of each chunk that failed; or, for
    // the missing chunks of `gapped`, that transcript with their texts in
    // place.
    Outcome finishChunkedRun(const ChunkPlan &plan, const ChunkResults &results, const AppError &withoutText,
                             const QString &logPrefix, const std::optional<QString> &gapped);
    Outcome transcriptOf(const QString &transcript, const QString &doneStep) const;

    void reportSetupFailure(const QString &description);
    void reportTranscriptionFailure(const QString &description);
    // A refusal as too large raises fileTooLarge; any other failure is
    // logged with `logPrefix` and shown as "Transcription failed: …".
    void reportRunFailure(const AppError &error, const QString &logPrefix);
    void publishChunkStart(int index, int count);
    void publishChunkLoading();
    void publishChunkResults(const ChunkResults &results);
    void applyDecodingProgress(const TranscriptionProgress &report, bool wholeFile);
    // The whole chunked run's fraction and step: chunks finished, audio
    // transcribed, and (on the device) how far the chunk under way has got.
    void showChunkedProgress(double fractionOfCurrent);
    void publish();

    WorkflowServices m_services;
    std::shared_ptr<AudioRangeExporter> m_exporter;
    double m_compressionCheckWindow;
    Progress m_progress;
    Publish m_publish;
    std::shared_ptr<RunCancellation> m_cancellation;
    // The model of the run, kept with its transcript: a cloud run's from its
    // start, an on-device run's once its engine is loaded.
    std::optional<TranscriptOrigin> m_origin;
    // A chunked run's plan, the chunks it transcribes and those finished so far.
    std::optional<ChunkPlan> m_plan;
    QList<int> m_runChunks;
    std::optional<ChunkResults> m_finished;
};

} // namespace quorvel
