/*
 * Hands each call to the member that owns the state concerned and passes that member's signals on
 * as the manager's own. A finished recording travels from the recorder into the local list, and
 * the end of its save then starts the upload. mergeRecordings joins the local and cloud lists into
 * the library, so a change to either list shows there only after it has run. The cloud list and
 * the mirror can be absent and are tested before use.
 */
#include "RecordingManager.h"

#include "RecordingFiles.h"
#include "RecordingMirror.h"

#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"

#include <QPointer>

namespace quorvel {

RecordingManager::RecordingManager(NotificationCenter &notifications, AudioRecorderFactory recorderFactory,
                                   QObject *parent)
    : QObject(parent)
    , m_recorder(std::move(recorderFactory))
{
    // The members are already built when the body runs, and no caller can start a recording before
    // the constructor returns, so connecting here misses no change.
    forwardSignals();
    observeNetwork(notifications);
}

RecordingManager::~RecordingManager() = default;

void RecordingManager::forwardSignals()
{
    connect(&m_recorder, &Recorder::isRecordingChanged, this, &RecordingManager::isRecordingChanged);
    connect(&m_recorder, &Recorder::isPausedChanged, this, &RecordingManager::isPausedChanged);
    connect(&m_recorder, &Recorder::recordingDurationChanged, this, &RecordingManager::recordingDurationChanged);
    connect(&m_recorder, &Recorder::audioLevelsChanged, this, &RecordingManager::audioLevelsChanged);
    connect(&m_recorder, &Recorder::recordingStartChanged, this, &RecordingManager::recordingStartChanged);
    connect(&m_recorder, &Recorder::currentRecordingIdChanged, this, &RecordingManager::currentRecordingIdChanged);
    connect(&m_recorder, &Recorder::lastCheckpointDateChanged, this, &RecordingManager::lastCheckpointDateChanged);
    connect(&m_recorder, &Recorder::startErrorChanged, this, &RecordingManager::startErrorChanged);
    connect(&m_recorder, &Recorder::interruptionErrorChanged, this, &RecordingManager::interruptionErrorChanged);
    // Qt runs connections in the order they were made, so the manager's own
    // currentRecordingIdChanged goes out before this lambda runs.
    connect(&m_recorder, &Recorder::currentRecordingIdChanged, this, [this] {
        const std::optional<QString> &id = m_recorder.currentRecordingId();
        // The file name is the id plus the extension: id 1700000000.5 gives 1700000000.5.m4a.
        // Without an id a null string clears the mark, and the local list and the mirror are told
        // the same name.
        m_local.setFileInProgress(id ? *id + QStringLiteral(".m4a") : QString());
        if (m_mirror)
            m_mirror->setFileInProgress(id ? *id + QStringLiteral(".m4a") : QString());
    });
    // handleSaveEnded takes the first listed record as the saved one, so this insertion must be
    // finished when saveEnded arrives. A queued connection here could make it upload an older
    // record.
    connect(&m_recorder, &Recorder::recordingSaved, &m_local, &LocalRecordings::insertRecording);
    connect(&m_recorder, &Recorder::saveEnded, this, &RecordingManager::handleSaveEnded);
    connect(&m_recorder, &Recorder::recordingDiscarded, this, &RecordingManager::handleDiscarded);
    // This only passes the change on; rebuilding the merged list is left to mergeRecordings.
    connect(&m_local, &LocalRecordings::recordingsChanged, this, &RecordingManager::recordingsChanged);
    connect(&m_library, &MergedLibrary::recordingSourcesChanged, this, &RecordingManager::recordingSourcesChanged);
}

void RecordingManager::handleSaveEnded(Recorder::SaveOutcome outcome)
{
    switch (outcome) {
    // uploadSaved takes its record by value, so the detached upload keeps its own copy even if the
    // list changes while it runs.
    case Recorder::SaveOutcome::Saved:
        // The saved record was put first just before the save ended.
        if (!recordings().isEmpty())
            detached(uploadSaved(recordings().constFirst()), QStringLiteral("Uploading the saved recording"));
        break;
    // No record is passed along with this outcome, so the folder is read again to list what it now
    // holds.
    case Recorder::SaveOutcome::EmergencyCopy:
        detached(reloadLibrary(), QStringLiteral("Reloading the library"));
        break;
    case Recorder::SaveOutcome::Lost:
        break;
    }
}

void RecordingManager::handleDiscarded(const QString &recordingId)
{
    // The photos go before the refresh starts. The refresh is unforced: it still rereads the local
    // folder, but soon after the last cloud read it shows the cached cloud records instead of
    // asking again.
    m_photos.deleteSessionPhotos(recordingId);
    detached(refreshRecordings(false, false), QStringLiteral("Refreshing the library"));
}

QCoro::Task<> RecordingManager::reloadLibrary()
{
    // The coroutine holds only a raw `this`, and the manager may be destroyed while the reload is
    // suspended. The guarded pointer turns null in that case, and the merge is skipped instead of
    // touching a dead object.
    QPointer<RecordingManager> self(this);
    auto reload = m_local.reload();
    co_await reload;
    if (self)
        mergeRecordings();
}

QString RecordingManager::recordingsFolder() const
{
    return RecordingFiles::folder();
}

void RecordingManager::createRecordingsDirectory() const
{
    RecordingFiles::createFolder();
}

void RecordingManager::startRecording()
{
    assertMainThread();
    m_recorder.startRecording();
}

void RecordingManager::pauseRecording()
{
    assertMainThread();
    m_recorder.pauseRecording();
}

void RecordingManager::resumeRecording()
{
    assertMainThread();
    m_recorder.resumeRecording();
}

void RecordingManager::discardRecording()
{
    assertMainThread();
    m_recorder.discardRecording();
}

void RecordingManager::stopTimers()
{
    assertMainThread();
    m_recorder.stopTimers();
}

void RecordingManager::updateAudioLevels()
{
    assertMainThread();
    m_recorder.updateAudioLevels();
}

double RecordingManager::levelForPower(float averagePower)
{
    return Recorder::levelForPower(averagePower);
}

void RecordingManager::stopRecording(StopCompletion completion)
{
    assertMainThread();
    m_recorder.stopRecording(std::move(completion));
}

// A plain function that returns the recorder's task, not a coroutine of its own, so the thread
// check runs at the call itself.
QCoro::Task<> RecordingManager::createCheckpoint()
{
    assertMainThread();
    return m_recorder.createCheckpoint();
}

void RecordingManager::removeCheckpoints(const QString &keptFileName) const
{
    RecordingBackups::removeCheckpoints(recordingsFolder(), keptFileName);
}

std::optional<QString> RecordingManager::recoverInterruptedRecordings(const QString &fileName) const
{
    return RecordingBackups::checkpointFor(recordingsFolder(), fileName);
}

QCoro::Task<std::optional<Recording>> RecordingManager::createEmergencyBackup(QString filePath, QDateTime createdAt,
                                                                              double duration)
{
    return m_recorder.createEmergencyBackup(std::move(filePath), std::move(createdAt), duration);
}

// Rereads the local records without merging, unlike reloadLibrary: recordingSources keeps its old
// items until a merge runs.
QCoro::Task<QList<Recording>> RecordingManager::reloadLocalRecordings()
{
    assertMainThread();
    return m_local.reloadLocalRecordings();
}

void RecordingManager::updateRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                               const std::optional<QString> &termId)
{
    assertMainThread();
    // Every merge sends recordingSourcesChanged, so an update that changed nothing must not reach
    // it.
    if (m_local.updateRecordingMetadata(recordingId, taskId, termId))
        mergeRecordings();
}

void RecordingManager::updateRecordingInfo(const QString &recordingId, const std::optional<QString> &chatId,
                                           const std::optional<QString> &chatTitle)
{
    // Four arguments select the other overload, so this does not call itself. The summary is
    // passed as none.
    updateRecordingInfo(recordingId, chatId, chatTitle, std::nullopt);
}

void RecordingManager::updateRecordingInfo(QString recordingId, std::optional<QString> chatId,
                                           std::optional<QString> title, std::optional<QString> summary)
{
    assertMainThread();
    // Both updates run before their results are combined. Written as one `||` expression, a local
    // change would skip the cloud update, and the library row could keep the old summary. If both
    // report a change there is still one merge; while no cloud list is set, the local result alone
    // decides.
    const bool localChanged = m_local.updateChatTitle(recordingId, chatId, title);
    const bool cloudChanged = m_cloud && m_cloud->updateRemoteRecordingInfo(recordingId, chatId, title, summary);
    if (localChanged || cloudChanged)
        mergeRecordings();
}

QCoro::Task<> RecordingManager::replaceRecordingFile(Recording recording, QString newFilePath)
{
    assertMainThread();
    // The lambda holds copies of the record and the path because it may run after this function
    // has returned. It also holds `this`, so the manager must still exist when it runs.
    auto swap = [this, recording, newFilePath] { return m_local.replaceRecordingFile(recording, newFilePath); };
    if (!m_mirror)
        return swap();
    // The mirror receives the swap as a callable, not as a task already started, so the local file
    // is replaced when the mirror calls it and not before.
    return m_mirror->replaceFile(recording.fileName, std::move(swap));
}

QString RecordingManager::sessionPhotoPath(const QString &recordingId, int index) const
{
    return SessionPhotos::sessionPhotoPath(recordingId, index);
}

QCoro::Task<> RecordingManager::saveSessionPhotos(QList<QImage> images, QString recordingId)
{
    assertMainThread();
    return m_photos.saveSessionPhotos(std::move(images), std::move(recordingId));
}

QList<QImage> RecordingManager::loadSessionPhotos(const QString &recordingId) const
{
    return m_photos.loadSessionPhotos(recordingId);
}

void RecordingManager::deleteSessionPhotos(const QString &recordingId)
{
    assertMainThread();
    m_photos.deleteSessionPhotos(recordingId);
}

QCoro::Task<> RecordingManager::replaceSessionPhotos(QList<QImage> images, QString recordingId)
{
    return m_photos.replaceSessionPhotos(std::move(images), std::move(recordingId));
}

void RecordingManager::mergeRecordings()
{
    assertMainThread();
    // Both lists are passed whole and read at this moment, so any change to them must be complete
    // before the call. While signed out the cloud list is empty and the library shows local items
    // alone.
    m_library.rebuild(recordings(), remoteRecordings(), recordingsFolder());
}

} // namespace quorvel

#include "moc_RecordingManager.cpp"
