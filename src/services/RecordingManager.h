#pragma once

#include "CloudRecordings.h"
#include "ImportProgress.h"
#include "LocalRecordings.h"
#include "MergedLibrary.h"
#include "Recorder.h"
#include "RecordingBackups.h"
#include "RecordingInfoUpdates.h"
#include "SessionPhotos.h"

#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecording.h"
#include "platform/audio/AudioRecorder.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class AccountSession;
class NotificationCenter;
class RecordingMirror;
class SessionManager;

// The recordings store: the one face the rest of the application uses for
// the recorder and the recordings library. The application's services make
// one for the life of the process; used on the main thread.
//
// Each concern is a class of its own behind it, with its own state:
// - `Recorder`: capture, meter, timers, checkpoints, stop and save (docs/audio.md);
// - `LocalRecordings`: the recordings folder's records, scan and file
//   replacement; `SessionPhotos`: the photos of a recording;
// - `CloudRecordings`: the recordings of the signed-in account's chat rooms,
//   owned by the account's session (AccountSession) and followed here while
//   that session lasts;
// - `MergedLibrary`: the merged `recordingSources` list (docs/library.md).
// This class wires them: a saved recording joins the local list, a discarded
// one takes its photos along, every change of either list rebuilds the
// merged one, and `refreshRecordings` reads both.
//
// Main thread only; every published value notifies only when it changes.
class RecordingManager : public QObject, public RecordingInfoUpdates
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(QList<qreal> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(QString startError READ startError NOTIFY startErrorChanged)
    Q_PROPERTY(QString interruptionError READ interruptionError NOTIFY interruptionErrorChanged)
    Q_PROPERTY(QList<quorvel::RecordingSource> recordingSources READ recordingSources NOTIFY recordingSourcesChanged)
    Q_PROPERTY(bool isLoadingPage READ isLoadingPage NOTIFY isLoadingPageChanged)
    Q_PROPERTY(bool hasMorePages READ hasMorePages NOTIFY hasMorePagesChanged)
    Q_PROPERTY(bool isSyncingOfflineChanges READ isSyncingOfflineChanges NOTIFY isSyncingOfflineChangesChanged)
public:
    using StopCompletion = Recorder::StopCompletion;

    static constexpr int audioLevelCount = Recorder::audioLevelCount;
    static constexpr std::chrono::milliseconds durationInterval = Recorder::durationInterval;
    static constexpr std::chrono::milliseconds meterInterval = Recorder::meterInterval;
    static constexpr std::chrono::milliseconds checkpointInterval = Recorder::checkpointInterval;
    static constexpr auto checkpointPrefix = RecordingBackups::checkpointPrefix;
    static constexpr std::chrono::seconds minRefreshInterval = CloudRecordings::minRefreshInterval;
    static constexpr int pageSize = CloudRecordings::pageSize;
    static constexpr int maxSessionPhotos = SessionPhotos::maxSessionPhotos;

    // `recorderFactory` makes the recorder of each new recording; by default
    // the FFmpeg recorder on the system's microphone. `notifications` (the
    // network coming back) outlives the manager.
    explicit RecordingManager(NotificationCenter &notifications, AudioRecorderFactory recorderFactory = {},
                              QObject *parent = nullptr);
    ~RecordingManager() override;

    // Mirrors the recordings folder into the sync folder through `mirror`
    // (which outlives the manager): a saved recording is copied there, a
    // deleted one's copy goes, every scan first syncs both ways, and a
    // change in the sync folder reloads the library (docs/sync-folder.md).
    void useMirror(RecordingMirror &mirror);
    // Start-up: looks at the sync folder, watches it, syncs both ways and
    // uploads what it lacks in batches, then refreshes; a second call while
    // one runs returns at once. Nothing without a mirror.
    QCoro::Task<> setupSyncFolder();

    // Shows the cloud recordings of the session `sessions` keeps, from now on
    // and whenever a session begins or ends; `sessions` outlives the manager.
    void followSessions(SessionManager &sessions);

    // Local recordings, newest first.
    const QList<Recording> &recordings() const { return m_local.recordings(); }
    bool isRecording() const { return m_recorder.isRecording(); }
    bool isPaused() const { return m_recorder.isPaused(); }
    double recordingDuration() const { return m_recorder.recordingDuration(); }
    // The last 32 meter levels, oldest first, each in 0...1.
    QList<qreal> audioLevels() const { return m_recorder.audioLevels(); }
    const std::optional<QDateTime> &recordingStart() const { return m_recorder.recordingStart(); }
    const std::optional<QString> &currentRecordingId() const { return m_recorder.currentRecordingId(); }
    const std::optional<QDateTime> &lastCheckpointDate() const { return m_recorder.lastCheckpointDate(); }
    // Why the last start failed; empty once a recording starts.
    QString startError() const { return m_recorder.startError(); }
    // Why the last recording stopped on its own part-way (a full disk); what
    // it captured until then is saved. Empty once a recording starts.
    QString interruptionError() const { return m_recorder.interruptionError(); }

    // The library list: local and cloud recordings, one item per id, newest
    // first; replaced whole by every merge.
    const QList<RecordingSource> &recordingSources() const { return m_library.recordingSources(); }
    // The recordings of the signed-in user's chat rooms as last read, newest
    // first; none while signed out.
    const QList<RemoteRecording> &remoteRecordings() const;
    // Every cloud record seen for the signed-in user, by chat id.
    const QMap<QString, RemoteRecording> &remoteRecordingsCache() const;
    std::optional<QDateTime> lastFetchTime() const;
    bool isLoadingPage() const;
    // The whole cloud list is read at once: true only from a fresh refresh
    // until its read ends.
    bool hasMorePages() const;
    // The cloud data shown last came from the store's local cache.
    bool isSyncingOfflineChanges() const;

    // `<documents>/Recordings`, read afresh from the environment each time.
    QString recordingsFolder() const;
    // Creates the folder, readable by the user alone.
    void createRecordingsDirectory() const;

    // Capture, stop and save: what Recorder does. A discarded recording's
    // photos go with it; a saved record is first in `recordings` by the time
    // the stop's completion runs.
    void startRecording();
    void pauseRecording();
    void resumeRecording();
    void discardRecording();
    void stopTimers();
    void updateAudioLevels();
    static double levelForPower(float averagePower);
    void stopRecording(StopCompletion completion = {});
    QCoro::Task<> createCheckpoint();

    // Backups (RecordingBackups).
    // Deletes the checkpoint copies in the recordings folder, except the one
    // of `keptFileName`.
    void removeCheckpoints(const QString &keptFileName = {}) const;
    // The file this app wrote for the recording `fileName` that can stand in
    // for it: its checkpoint copy, when there is one with content.
    std::optional<QString> recoverInterruptedRecordings(const QString &fileName) const;
    QCoro::Task<std::optional<Recording>> createEmergencyBackup(QString filePath, QDateTime createdAt, double duration);

    // The library. A refresh reloads the local folder, shows the cached
    // cloud records at once, reads the user's chat rooms and merges; an
    // unforced one within `minRefreshInterval` of the last read only shows
    // the cache. `loadMore` reads nothing: the whole list is read at once.
    // Virtual so that a test's store can fail it.
    virtual QCoro::Task<> refreshRecordings(bool loadMore, bool force);
    // Reads the user's recordings from the chat rooms, the local cache
    // first; failures are logged and keep the data shown.
    QCoro::Task<> fetchRemoteRecordings(bool loadMore);
    // Rebuilds `recordingSources` from `recordings`, `remoteRecordings` and
    // the files in the recordings folder.
    void mergeRecordings();
    // Files the cached cloud record of `recordingId` under the group and
    // term (none clears them); no change when it is not cached.
    void updateRemoteRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                       const std::optional<QString> &termId);
    QCoro::Task<QList<Recording>> reloadLocalRecordings();

    // Changes to the library outside of capture (docs/library.md).
    // Copies the audio file at `sourcePath` into the recordings folder (a
    // taken name gets a unique one; nothing is replaced), lists it first and
    // reloads the folder. Throws AppError with the reason a person reads in
    // "Import failed"; a failed import leaves no file behind. While it
    // copies (or takes a video's sound) it has its line and Cancel in
    // imports(); a cancelled one fails with DocumentTextReader::cancelled.
    QCoro::Task<Recording> importAudioFile(QString sourcePath);
    // The imports under way, audio and documents alike (the library
    // window's lines); their Cancel, and the program's end, stop them.
    ImportProgress &imports() { return m_imports; }
    // Deletes a local item's audio file, its checkpoint, side files, photos
    // and sync-folder copy (a cloud or document item owns no file here: its
    // file name may be another recording's, which stays), and forgets the
    // item: it leaves the list at once, and the signed-in account's
    // cloud list never lists its chat room again, not after a restart either
    // (CloudRecordings::forgetRecording), and the rooms the account made for
    // it are unlinked from it (RecordingChatRooms::unbindRecording), so no
    // later recording with the same id shows its transcript, summary or
    // chat. When the audio file cannot be deleted this throws AppError and
    // changes nothing. Once its file is gone, recordingDeleted() lets the
    // recording's work stop what it still runs for it.
    QCoro::Task<> deleteRecording(RecordingSource item);
    // Puts `recording` (a listed local recording with its chat id set) in
    // place of the listed one with its id, then refreshes.
    QCoro::Task<> updateRecordingChatId(Recording recording) override;
    // Gives the local recording `recordingId` (or the one bound to `chatId`)
    // the chat title when it is usable, and merges when it changed.
    void updateRecordingInfo(const QString &recordingId, const std::optional<QString> &chatId,
                             const std::optional<QString> &chatTitle);
    // The recording window's form of the above: the title goes to the local
    // recording and, with the summary, to the cached cloud record of the
    // room, so the library row shows both at once, whether or not the
    // room's listener follows that room; one merge when anything changed.
    void updateRecordingInfo(QString recordingId, std::optional<QString> chatId, std::optional<QString> title,
                             std::optional<QString> summary) override;
    // Files the listed recording `recordingId` under the group and term
    // (none clears them) and merges; no change when none has that id.
    void updateRecordingMetadata(const QString &recordingId, const std::optional<QString> &taskId,
                                 const std::optional<QString> &termId);

    // Photos of a recording (SessionPhotos).
    QString sessionPhotoPath(const QString &recordingId, int index) const;
    QCoro::Task<> saveSessionPhotos(QList<QImage> images, QString recordingId);
    QList<QImage> loadSessionPhotos(const QString &recordingId) const;
    void deleteSessionPhotos(const QString &recordingId);
    QCoro::Task<> replaceSessionPhotos(QList<QImage> images, QString recordingId);
    // Puts the audio file `newFilePath` in place of `recording`'s file
    // (LocalRecordings::replaceRecordingFile), and in place of its copy in
    // the sync folder (RecordingMirror::replaceFile).
    QCoro::Task<> replaceRecordingFile(Recording recording, QString newFilePath) override;

signals:
    void recordingsChanged();
    // The item `recordingId` is being deleted and its files are gone: a
    // transcription of it under way stops and stores nothing.
    void recordingDeleted(const QString &recordingId);
    // Sent by every merge: items are equal by id alone, so a list with a new
    // title or group would otherwise look unchanged.
    void recordingSourcesChanged();
    void remoteRecordingsChanged();
    void isLoadingPageChanged();
    void hasMorePagesChanged();
    void isSyncingOfflineChangesChanged();
    void isRecordingChanged();
    void isPausedChanged();
    void recordingDurationChanged();
    void audioLevelsChanged();
    void recordingStartChanged();
    void currentRecordingIdChanged();
    void lastCheckpointDateChanged();
    void startErrorChanged();
    void interruptionErrorChanged();

private:
    // What the cloud properties read, to tell which ones a new account changes.
    struct CloudState
    {
        QList<RemoteRecording> remoteRecordings;
        bool isLoadingPage;
        bool hasMorePages;
        bool isSyncingOfflineChanges;
    };

    void forwardSignals();
    void observeNetwork(NotificationCenter &notifications);
    void followSession(AccountSession *session);
    // Shows `cloud` (the signed-in account's session's, or none) in place of
    // the current one; the session owns it.
    void setCloudRecordings(CloudRecordings *cloud);
    CloudState cloudState() const;
    void handleSaveEnded(Recorder::SaveOutcome outcome);
    void handleDiscarded(const QString &recordingId);
    void handleNetworkReachable();
    QCoro::Task<> reloadLibrary();
    // The upload after a save: the copy into the sync folder, the copy back
    // when the local file went missing, then a refresh.
    QCoro::Task<> uploadSaved(Recording record);
    // Has the signed-in account's cloud list forget a deleted recording and
    // unlinks it from the account's rooms; a failed write is logged.
    QCoro::Task<> forgetCloudRecording(QString recordingId);

    ImportProgress m_imports;
    Recorder m_recorder;
    LocalRecordings m_local;
    SessionPhotos m_photos;
    MergedLibrary m_library;
    QPointer<CloudRecordings> m_cloud;
    QPointer<RecordingMirror> m_mirror;
    bool m_syncInProgress = false;
};

} // namespace quorvel
