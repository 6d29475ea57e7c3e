// Starting, pausing, resuming and discarding a recording; the duration,
// level-meter and checkpoint timers; the checkpoint copy.

#include "Recorder.h"

#include "AudioManager.h"
#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "models/DoubleText.h"
#include "platform/audio/FfmpegAudioRecorder.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// The default text form of a date: UTC with the offset, e.g. "2026-01-05 09:00:30 +0000".
QString logDate(const QDateTime &date)
{
    // The offset is a fixed text, so the conversion to UTC has to come first: 10:00:30 at +0100 is
    // written as 09:00:30 +0000.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// The job captures copies and no recorder, so it can run on another thread and finish even after
// the recorder is destroyed.
auto checkpointJob(QString recordingPath, qint64 completeBytes)
{
    return [recordingPath, completeBytes] { RecordingBackups::writeCheckpoint(recordingPath, completeBytes); };
}

} // namespace

// The level list starts at its full length, which lets updateAudioLevels drop the oldest entry
// from the first tick on.
Recorder::Recorder(AudioRecorderFactory recorderFactory, QObject *parent)
    : QObject(parent)
    , m_recorderFactory(recorderFactory ? std::move(recorderFactory) : &FfmpegAudioRecorder::create)
    , m_audioLevels(audioLevelCount, 0.0)
{
}

Recorder::~Recorder()
{
    // A checkpoint copy still running holds only paths: it ends on its own.
    if (m_recorder)
        m_recorder->stop();
}

void Recorder::startRecording()
{
    // One recording at a time: a second start would orphan the running
    // recorder and its timers.
    if (m_isRecording)
        return;
    const Clock &clock = Environment::current().clock();
    // The start time serves as both the id and the file name, so both are fixed before the
    // recorder opens its file.
    const QString id = doubleText(clock.secondsSince1970());
    setCurrentRecordingId(id);
    // Both errors are cleared before the attempt, because startRecorder publishes a new start
    // error itself.
    setStartError({});
    setInterruptionError({});
    m_recorder = startRecorder(RecordingFiles::pathOf(id + QStringLiteral(".m4a")));
    if (!m_recorder)
        return;

    setIsRecording(true);
    setIsPaused(false);
    // Taken once capture has begun, so the time spent opening the recorder does not count as
    // recorded time.
    setRecordingStart(clock.nowDateTime());
    m_durationTimer = startTimer(durationInterval, &Recorder::tickDuration);
    stopTimer(m_meterTimer);
    m_meterTimer = startTimer(meterInterval, &Recorder::updateAudioLevels);
    m_checkpointTimer = startTimer(checkpointInterval, &Recorder::tickCheckpoint);
}

std::unique_ptr<AudioRecorder> Recorder::startRecorder(const QString &filePath)
{
    const RecordingSettings settings = AudioManager::recordingSettings();
    std::unique_ptr<AudioRecorder> recorder;
    try {
        recorder = m_recorderFactory(filePath, settings);
    } catch (const AppError &error) {
        failStart(error.description());
        return nullptr;
    }
    recorder->setMeteringEnabled(true);
    // A failure told from inside record() finds m_recorder still unset, and handleFailure ignores
    // it; the return value reports that case.
    recorder->setFailureHandler(failureHandlerFor(filePath));
    if (!recorder->record()) {
        // A recorder that captures nothing must not look like a recording.
        const QString reason = recorder->errorString();
        // The reason is read beforehand because it goes with the recorder, which is stopped and
        // destroyed before its file is removed.
        recorder->stop();
        recorder.reset();
        QFile::remove(filePath);
        failStart(reason);
        return nullptr;
    }
    try {
        RecordingFiles::restrictToOwner(filePath);
    } catch (const AppError &) {
        // A recorder that creates its file later: the folder is the user's
        // alone anyway, and the save restricts the file again.
    }
    return recorder;
}

void Recorder::failStart(const QString &reason)
{
    ConsoleLog::write(QStringLiteral("Recording failed: ") + reason);
    setStartError(reason);
}

void Recorder::pauseRecording()
{
    if (!m_isRecording || m_isPaused)
        return;
    m_recorder->pause();
    setIsPaused(true);
    // Only the timers go: the duration and levels keep their last values while paused. The
    // checkpoint timer runs on, and tickCheckpoint skips its ticks.
    stopTimer(m_durationTimer);
    stopTimer(m_meterTimer);
}

void Recorder::resumeRecording()
{
    // Only a paused recording resumes; otherwise a second duration timer would
    // run beside the first.
    if (!m_isRecording || !m_isPaused)
        return;
    m_recorder->record();
    setIsPaused(false);
    m_durationTimer = startTimer(durationInterval, &Recorder::tickDuration);
    stopTimer(m_meterTimer);
    m_meterTimer = startTimer(meterInterval, &Recorder::updateAudioLevels);
}

void Recorder::discardRecording()
{
    // Moving the recorder out first makes a failure reported during stop() find no current
    // recorder, and tells a checkpoint copy still running that its recording has ended.
    const std::unique_ptr<AudioRecorder> recorder = std::move(m_recorder);
    const QString filePath = recorder ? recorder->filePath() : QString();
    if (recorder)
        recorder->stop();
    resetToIdle();
    stopTimer(m_checkpointTimer);
    setRecordingStart(std::nullopt);
    // Read before the member is cleared, since recordingDiscarded still has to name the recording.
    const QString id = m_currentRecordingId.value_or(QString());
    setCurrentRecordingId(std::nullopt);
    // The removal waits for a running copy, which could otherwise write the checkpoint again after
    // it was deleted.
    afterCheckpointCopy(discarder(filePath, id));
}

std::function<void()> Recorder::discarder(QString filePath, QString recordingId)
{
    return [this, filePath, recordingId] {
        // A discarded recording is gone: left in the folder, the next scan of
        // the library would bring it back.
        if (!filePath.isEmpty()) {
            QFile::remove(filePath);
            QFile::remove(RecordingBackups::checkpointPath(filePath));
        }
        emit recordingDiscarded(recordingId);
    };
}

// The part that stop and discard share. It zeroes the duration, so stopRecording reads that
// beforehand; the start date, the id and the checkpoint timer are left to the callers.
void Recorder::resetToIdle()
{
    setIsRecording(false);
    setIsPaused(false);
    stopTimers();
    stopTimer(m_meterTimer);
    setAudioLevels(QList<qreal>(audioLevelCount, 0.0));
}

// Ends the duration timer alone; the meter and checkpoint timers are stopped separately.
void Recorder::stopTimers()
{
    stopTimer(m_durationTimer);
    setRecordingDuration(0);
}

// The caller overwrites its pointer with the result, so an earlier timer must be stopped first or
// it would go on ticking beside the new one.
ClockTimer *Recorder::startTimer(std::chrono::milliseconds interval, void (Recorder::*tick)())
{
    // Owned by the recorder: a tick never outlives it.
    ClockTimer *timer = Environment::current().clock().createTimer(this);
    connect(timer, &ClockTimer::timeout, this, tick);
    timer->start(interval);
    return timer;
}

// The pointer is taken by reference so that the member itself becomes null; stopping a timer that
// is already null does nothing.
void Recorder::stopTimer(ClockTimer *&timer)
{
    delete timer;
    timer = nullptr;
}

void Recorder::tickDuration()
{
    if (!m_recordingStart)
        return;
    const QDateTime now = Environment::current().clock().nowDateTime();
    // Measured from the start date instead of counted per tick, so late ticks add no drift: a
    // start at 09:00:00 and a tick at 09:00:02.500 give 2.5.
    setRecordingDuration(double(m_recordingStart->msecsTo(now)) / 1000.0);
}

void Recorder::tickCheckpoint()
{
    if (m_isRecording && !m_isPaused)
        detached(createCheckpoint(), QStringLiteral("The recording checkpoint"));
}

void Recorder::updateAudioLevels()
{
    if (!m_recorder || !m_recorder->isRecording())
        return;
    m_recorder->updateMeters();
    // Works on a copy so that setAudioLevels can compare old with new. One level leaves and one
    // enters, keeping 32 of them: 1.6 seconds at one per 50 ms.
    QList<qreal> levels = m_audioLevels;
    levels.removeFirst();
    levels.append(levelForPower(m_recorder->averagePower(0)));
    setAudioLevels(std::move(levels));
}

double Recorder::levelForPower(float averagePower)
{
    constexpr double floor = -55.0;
    // Tested first because NaN fails every comparison and would pass through std::max into the
    // result.
    if (std::isnan(averagePower))
        return 0.0;
    if (averagePower > 0)
        return 1.0;
    // For example, -27.5 dB gives (-27.5 + 55) / 55 = 0.5, while -70 dB is raised to -55 and gives
    // 0.
    return (std::max(double(averagePower), floor) - floor) / -floor;
}

QCoro::Task<> Recorder::createCheckpoint()
{
    if (!m_recorder || m_checkpointCopying)
        co_return;
    // Kept to recognise the recording after the wait, when m_recorder may be gone or belong to a
    // newer one.
    const QString source = m_recorder->filePath();
    // Set before the wait: from here on a stop or discard queues its file work.
    m_checkpointCopying = true;
    QPointer<Recorder> self(this);
    QString error;
    try {
        // The complete size is read here on the main thread; the worker receives just the number.
        auto copy = runOffThread(checkpointJob(source, m_recorder->completeFileSize()));
        co_await copy;
    } catch (const AppError &failure) {
        error = failure.description();
    }
    // The recorder may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    // Comes before the checks below because queued saves and discards must run even if the copy
    // failed or its recording has ended.
    finishCheckpointCopy();
    // A recording stopped meanwhile has cleared its checkpoint state.
    if (!m_recorder || m_recorder->filePath() != source)
        co_return;
    // A failed copy is only logged: the recording goes on and the last checkpoint date stays.
    if (!error.isEmpty()) {
        ConsoleLog::write(QStringLiteral("❌ Failed to create checkpoint: ") + error);
        co_return;
    }
    const QDateTime now = Environment::current().clock().nowDateTime();
    setLastCheckpointDate(now);
    ConsoleLog::write(QStringLiteral("✅ Recording checkpoint created at ") + logDate(now));
}

void Recorder::afterCheckpointCopy(std::function<void()> work)
{
    if (m_checkpointCopying)
        m_afterCheckpointCopy.push_back(std::move(work));
    else
        work();
}

void Recorder::finishCheckpointCopy()
{
    // Cleared first, so work that calls afterCheckpointCopy again runs at once.
    m_checkpointCopying = false;
    // The list is emptied before it is walked, so work queued meanwhile cannot disturb the loop.
    // Several entries can wait, such as the save of one recording and the discard of the next.
    for (const std::function<void()> &work : std::exchange(m_afterCheckpointCopy, {}))
        work();
}

void Recorder::setIsRecording(bool value)
{
    if (assignIfChanged(m_isRecording, value))
        emit isRecordingChanged();
}

void Recorder::setIsPaused(bool value)
{
    if (assignIfChanged(m_isPaused, value))
        emit isPausedChanged();
}

void Recorder::setRecordingDuration(double value)
{
    if (assignIfChanged(m_recordingDuration, value))
        emit recordingDurationChanged();
}

void Recorder::setAudioLevels(QList<qreal> levels)
{
    // In lasting silence, shifting a zero into 32 zeros changes nothing, so no signal is sent.
    if (assignIfChanged(m_audioLevels, std::move(levels)))
        emit audioLevelsChanged();
}

void Recorder::setRecordingStart(std::optional<QDateTime> value)
{
    if (assignIfChanged(m_recordingStart, std::move(value)))
        emit recordingStartChanged();
}

void Recorder::setCurrentRecordingId(std::optional<QString> value)
{
    if (assignIfChanged(m_currentRecordingId, std::move(value)))
        emit currentRecordingIdChanged();
}

void Recorder::setLastCheckpointDate(std::optional<QDateTime> value)
{
    if (assignIfChanged(m_lastCheckpointDate, std::move(value)))
        emit lastCheckpointDateChanged();
}

void Recorder::setStartError(const QString &value)
{
    // Since startRecording clears the text first, a second failure for the same reason notifies
    // again.
    if (assignIfChanged(m_startError, value))
        emit startErrorChanged();
}

void Recorder::setInterruptionError(const QString &value)
{
    // Set before the queued stop and not cleared by it, so the reason stays readable until the
    // next start.
    if (assignIfChanged(m_interruptionError, value))
        emit interruptionErrorChanged();
}

} // namespace quorvel

#include "moc_Recorder.cpp"
