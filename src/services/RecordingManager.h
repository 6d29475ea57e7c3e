#pragma once

#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecording.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/store/ListenerRegistration.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ClockTimer;

namespace store {
class Query;
class QuerySnapshot;
} // namespace store

// The recordings library and the recorder. One shared instance, created on
// first use and kept for the life of the process; used on the main thread.
//
// Capture (RecordingManagerCapture.cpp): a recording is `Recordings/<id>.m4a`
// under the documents folder, where the id is the start time in seconds since
// 1970. While it runs, three clock timers tick: the elapsed time every 1 s,
// the level meter every 0.05 s and a checkpoint copy every 30 s
// (RecordingManagerCheckpoints.cpp). Stopping (RecordingManagerStop.cpp)
// returns to idle at once and saves the record in a task of its own. The
// library (RecordingManagerLibrary.cpp) lists the recordings folder; the
// recordings known from the user's chat rooms (RecordingManagerRemote.cpp)
// join it in `recordingSources` (RecordingManagerMerge.cpp).
//
// Every published value notifies only when it changes.
class RecordingManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(QList<qreal> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(QString startError READ startError NOTIFY startErrorChanged)
    Q_PROPERTY(QList<quorvel::RecordingSource> recordingSources READ recordingSources NOTIFY recordingSourcesChanged)
    Q_PROPERTY(bool isLoadingPage READ isLoadingPage NOTIFY isLoadingPageChanged)
    Q_PROPERTY(bool hasMorePages READ hasMorePages NOTIFY hasMorePagesChanged)
    Q_PROPERTY(bool isSyncingOfflineChanges READ isSyncingOfflineChanges NOTIFY isSyncingOfflineChangesChanged)
public:
    using StopCompletion = std::function<void(const std::optional<Recording> &)>;

    static constexpr int audioLevelCount = 32;
    static constexpr std::chrono::milliseconds durationInterval{1000};
    static constexpr std::chrono::milliseconds meterInterval{50};
    static constexpr std::chrono::milliseconds checkpointInterval{30000};
    static constexpr auto checkpointPrefix = ".checkpoint_";
    // An unforced refresh reads the cloud at most this often while cloud
    // records are cached.
    static constexpr std::chrono::seconds minRefreshInterval{30};
    // The live listener follows this many of the newest chat rooms.
    static constexpr int pageSize = 20;

    // `recorderFactory` makes the recorder of each new recording; by default
    // the FFmpeg recorder on the system's microphone.
    explicit RecordingManager(AudioRecorderFactory recorderFactory = {}, QObject *parent = nullptr);
    ~RecordingManager() override;

    static RecordingManager &shared();
    // The shared instance when something has used it, otherwise null (at quit
    // nothing needs to create it just to find it idle).
    static RecordingManager *sharedIfCreated();

    // Local recordings, newest first.
    const QList<Recording> &recordings() const { return m_recordings; }
    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    double recordingDuration() const { return m_recordingDuration; }
    // The last 32 meter levels, oldest first, each in 0...1.
    QList<qreal> audioLevels() const { return m_audioLevels; }
    const std::optional<QDateTime> &recordingStart() const { return m_recordingStart; }
    const std::optional<QString> &currentRecordingId() const { return m_currentRecordingId; }
    const std::optional<QDateTime> &lastCheckpointDate() const { return m_lastCheckpointDate; }
    // Why the last start failed; empty once a recording starts.
    QString startError() const { return m_startError; }

    // The library list: local and cloud recordings, one item per id, newest
    // first; replaced whole by every merge.
    const QList<RecordingSource> &recordingSources() const { return m_recordingSources; }
    // The recordings of the user's chat rooms as last read, newest first.
    const QList<RemoteRecording> &remoteRecordings() const { return m_remoteRecordings; }
    // Every cloud record seen for the signed-in user, by chat id.
    const QMap<QString, RemoteRecording> &remoteRecordingsCache() const { return m_remoteRecordingsCache; }
    const std::optional<QDateTime> &lastFetchTime() const { return m_lastFetchTime; }
    bool isLoadingPage() const { return m_isLoadingPage; }
    // The whole cloud list is read at once: true only from a fresh refresh
    // until its read ends.
    bool hasMorePages() const { return m_hasMorePages; }
    // The cloud data shown last came from the store's local cache.
    bool isSyncingOfflineChanges() const { return m_isSyncingOfflineChanges; }

    // `<documents>/Recordings`, read afresh from the environment each time.
    QString recordingsFolder() const;
    void createRecordingsDirectory() const;

    // Capture.
    void startRecording();
    void pauseRecording();
    void resumeRecording();
    // Ends the recording without saving it: its file, checkpoint and photos go.
    void discardRecording();
    void stopTimers();
    void updateAudioLevels();
    // 1 above 0 dB, 0 at -55 dB and below, linear in between; NaN counts as -55 dB.
    static double levelForPower(float averagePower);

    // Stopping and saving. `completion`, when given, is called exactly once on
    // the main thread: with the saved record, with an emergency copy's record
    // when saving failed, or with nothing.
    void stopRecording(StopCompletion completion = {});

    // Checkpoints and backups.
    QCoro::Task<> createCheckpoint();
    // Deletes the checkpoint copies in the recordings folder, except the one
    // of `keptFileName`.
    void removeCheckpoints(const QString &keptFileName = {}) const;
    // The file this app wrote for the recording `fileName` that can stand in
    // for it: its checkpoint copy, when there is one with content.
    std::optional<QString> recoverInterruptedRecordings(const QString &fileName) const;
    QCoro::Task<std::optional<Recording>> createEmergencyBackup(QString filePath, QDateTime createdAt,
                                                                double duration);

    // The library. A refresh reloads the local folder, shows the cached
    // cloud records at once, reads the user's chat rooms and merges; an
    // unforced one within `minRefreshInterval` of the last read only shows
    // the cache. `loadMore` reads nothing: the whole list is read at once.
    QCoro::Task<> refreshRecordings(bool loadMore, bool force);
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
    // Files the listed recording with `recording`'s id under the group and
    // term (none clears them), as `recording` otherwise is; no change when
    // no listed recording has that id.
    void updateRecordingMetadata(const Recording &recording, const std::optional<QString> &taskId,
                                 const std::optional<QString> &termId);

    // Photos of a recording (RecordingManagerPhotos.cpp): JPEG files
    // `<id>_photo_<n>.jpg` beside the audio, n counted from 0, at most
    // maxSessionPhotos of them read or deleted. Failures are silent, as is a
    // recording id that is not a plain file name (nothing is read or written).
    static constexpr int maxSessionPhotos = 4;
    QString sessionPhotoPath(const QString &recordingId, int index) const;
    // Writes the images to indices 0, 1, ... in order, each replacing any file
    // there in one step; an image that cannot be written is skipped.
    void saveSessionPhotos(const QList<QImage> &images, const QString &recordingId) const;
    // The photos from index 0 on, up to the first index without a file; a
    // file that is no image is skipped.
    QList<QImage> loadSessionPhotos(const QString &recordingId) const;
    void deleteSessionPhotos(const QString &recordingId) const;
    // Puts the audio file `newFilePath` in place of `recording`'s file (same
    // name in the recordings folder, whatever the new file's own name) in one
    // step, so a failure leaves the old audio in place, and gives the listed
    // recording of that id the new duration and size. Throws the file or
    // audio error; a file name that is not a plain name in the folder is
    // refused. The new file stays where it was when the swap fails.
    QCoro::Task<> replaceRecordingFile(Recording recording, QString newFilePath);

signals:
    void recordingsChanged();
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

private:
    // What the synchronous half of stop hands to the save task; the task
    // reads nothing else of the manager, so a new recording may start meanwhile.
    struct SaveJob
    {
        QString filePath;
        QDateTime startDate;
        double capturedDuration = 0;
        QString recordId;
        StopCompletion completion;
    };

    // A recorder capturing into `filePath`, or none after a failed start.
    std::unique_ptr<AudioRecorder> startRecorder(const QString &filePath);
    void failStart(const QString &reason);
    void tickDuration();
    void tickCheckpoint();
    ClockTimer *startTimer(std::chrono::milliseconds interval, void (RecordingManager::*tick)());
    void stopTimer(ClockTimer *&timer);

    QCoro::Task<> saveRecording(SaveJob job);
    QCoro::Task<std::optional<Recording>> saveRecordedFile(const SaveJob &job);
    QCoro::Task<> saveAfterFailure(const SaveJob &job, QString error);
    void insertRecording(const Recording &record);
    QCoro::Task<> reloadLibrary();

    void startLibrary();
    void followProfile();
    void startRecordingsListener();
    void handleRecordingsSnapshot(const store::QuerySnapshot &snapshot);
    void applyRemoteSnapshot(const store::QuerySnapshot &snapshot);
    QCoro::Task<> refreshRemoteFromServer(store::Query query, QString uid);
    void showCachedRemoteRecordings();
    void handleNetworkReachable();
    QSet<QString> presentFileNames() const;

    void waitForCheckpointCopy();
    QString checkpointPath(const QString &fileName) const;

    void setRecordings(QList<Recording> recordings);
    void setIsRecording(bool value);
    void setIsPaused(bool value);
    void setRecordingDuration(double value);
    void setAudioLevels(QList<qreal> levels);
    void setRecordingStart(std::optional<QDateTime> value);
    void setCurrentRecordingId(std::optional<QString> value);
    void setLastCheckpointDate(std::optional<QDateTime> value);
    void setStartError(const QString &value);
    void setRemoteRecordings(QList<RemoteRecording> recordings);
    void setIsLoadingPage(bool value);
    void setHasMorePages(bool value);
    void setIsSyncingOfflineChanges(bool value);

    AudioRecorderFactory m_recorderFactory;
    std::unique_ptr<AudioRecorder> m_recorder;
    QList<Recording> m_recordings;
    bool m_isRecording = false;
    bool m_isPaused = false;
    double m_recordingDuration = 0;
    QList<qreal> m_audioLevels;
    std::optional<QDateTime> m_recordingStart;
    std::optional<QString> m_currentRecordingId;
    std::optional<QDateTime> m_lastCheckpointDate;
    QString m_startError;
    ClockTimer *m_durationTimer = nullptr;
    ClockTimer *m_meterTimer = nullptr;
    ClockTimer *m_checkpointTimer = nullptr;
    QFuture<QString> m_checkpointCopy;

    QList<RecordingSource> m_recordingSources;
    QList<RemoteRecording> m_remoteRecordings;
    QMap<QString, RemoteRecording> m_remoteRecordingsCache;
    std::optional<QDateTime> m_lastFetchTime;
    bool m_isLoadingPage = false;
    bool m_hasMorePages = true;
    bool m_isSyncingOfflineChanges = false;
    // The user whose chat rooms the cloud list holds.
    std::optional<QString> m_libraryUid;
    store::ListenerRegistration m_recordingsListener;
};

} // namespace quorvel
