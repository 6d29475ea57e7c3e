#include "RecordingManager.h"

#include "platform/audio/FfmpegAudioRecorder.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/SharedInstance.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace quorvel {

RecordingManager::RecordingManager(AudioRecorderFactory recorderFactory, QObject *parent)
    : QObject(parent)
    , m_recorderFactory(recorderFactory ? std::move(recorderFactory) : &FfmpegAudioRecorder::create)
    , m_audioLevels(audioLevelCount, 0.0)
{
    createRecordingsDirectory();
    // The cloud list starts once the creating code has returned, so that
    // creating the manager never waits for the user's profile.
    QMetaObject::invokeMethod(this, &RecordingManager::startLibrary, Qt::QueuedConnection);
}

RecordingManager::~RecordingManager()
{
    m_recordingsListener.remove();
    waitForCheckpointCopy();
    if (m_recorder)
        m_recorder->stop();
}

static SharedInstance<RecordingManager> &sharedManager()
{
    static SharedInstance<RecordingManager> instance;
    return instance;
}

RecordingManager &RecordingManager::shared()
{
    return sharedManager().get();
}

RecordingManager *RecordingManager::sharedIfCreated()
{
    SharedInstance<RecordingManager> &instance = sharedManager();
    return instance.exists() ? &instance.get() : nullptr;
}

QString RecordingManager::recordingsFolder() const
{
    return Environment::current().paths().documentsFolder() + QStringLiteral("/Recordings");
}

void RecordingManager::createRecordingsDirectory() const
{
    std::error_code error;
    std::filesystem::create_directories(recordingsFolder().toStdString(), error);
    if (error)
        ConsoleLog::write(QStringLiteral("Error creating recordings directory or metadata file: ")
                          + QString::fromStdString(error.message()));
}

ClockTimer *RecordingManager::startTimer(std::chrono::milliseconds interval, void (RecordingManager::*tick)())
{
    // Owned by the manager: a tick never outlives it.
    ClockTimer *timer = Environment::current().clock().createTimer(this);
    connect(timer, &ClockTimer::timeout, this, tick);
    timer->start(interval);
    return timer;
}

void RecordingManager::stopTimer(ClockTimer *&timer)
{
    delete timer;
    timer = nullptr;
}

void RecordingManager::setRecordings(QList<Recording> recordings)
{
    if (m_recordings == recordings)
        return;
    m_recordings = std::move(recordings);
    emit recordingsChanged();
}

void RecordingManager::setRemoteRecordings(QList<RemoteRecording> recordings)
{
    if (m_remoteRecordings == recordings)
        return;
    m_remoteRecordings = std::move(recordings);
    emit remoteRecordingsChanged();
}

void RecordingManager::setIsLoadingPage(bool value)
{
    if (m_isLoadingPage == value)
        return;
    m_isLoadingPage = value;
    emit isLoadingPageChanged();
}

void RecordingManager::setHasMorePages(bool value)
{
    if (m_hasMorePages == value)
        return;
    m_hasMorePages = value;
    emit hasMorePagesChanged();
}

void RecordingManager::setIsSyncingOfflineChanges(bool value)
{
    if (m_isSyncingOfflineChanges == value)
        return;
    m_isSyncingOfflineChanges = value;
    emit isSyncingOfflineChangesChanged();
}

void RecordingManager::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged();
}

void RecordingManager::setIsPaused(bool value)
{
    if (m_isPaused == value)
        return;
    m_isPaused = value;
    emit isPausedChanged();
}

void RecordingManager::setRecordingDuration(double value)
{
    if (m_recordingDuration == value)
        return;
    m_recordingDuration = value;
    emit recordingDurationChanged();
}

void RecordingManager::setAudioLevels(QList<qreal> levels)
{
    if (m_audioLevels == levels)
        return;
    m_audioLevels = std::move(levels);
    emit audioLevelsChanged();
}

void RecordingManager::setRecordingStart(std::optional<QDateTime> value)
{
    if (m_recordingStart == value)
        return;
    m_recordingStart = std::move(value);
    emit recordingStartChanged();
}

void RecordingManager::setCurrentRecordingId(std::optional<QString> value)
{
    if (m_currentRecordingId == value)
        return;
    m_currentRecordingId = std::move(value);
    emit currentRecordingIdChanged();
}

void RecordingManager::setLastCheckpointDate(std::optional<QDateTime> value)
{
    if (m_lastCheckpointDate == value)
        return;
    m_lastCheckpointDate = std::move(value);
    emit lastCheckpointDateChanged();
}

void RecordingManager::setStartError(const QString &value)
{
    if (m_startError == value)
        return;
    m_startError = value;
    emit startErrorChanged();
}

} // namespace quorvel
