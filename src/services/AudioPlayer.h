#pragma once

#include "platform/audio/PlatformAudioPlayer.h"

#include <QObject>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace quorvel {

class NotificationCenter;

class ClockTimer;
class CloudItemDownloads;
class HeldFile;

// Plays one recording's audio file in the recording window and publishes its
// state for the views: playing, ready, position and duration. A 0.1 s timer
// of the application's clock keeps the position in step while audio plays.
// A file of the cloud folder that is not on this machine yet is asked for and
// waited for (30 attempts, 1 s apart); a missing file is announced with the
// notification "AudioFileNotFound". Main thread only.
class AudioPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
public:
    // Makes the platform player of a file in two steps, so that the main
    // thread never reads the file: `probe` runs on the thread pool and reads
    // the file's duration in seconds (throwing AppError when the file cannot
    // be played); `create` makes the player from it on the main thread.
    struct PlayerFactory
    {
        std::function<double(const QString &path)> probe;
        std::function<std::unique_ptr<PlatformAudioPlayer>(const QString &path, double duration)> create;
    };

    // Plays through FFmpeg into the default audio output, waiting for the
    // files of `cloudItems` (the sync folder's; null: every file is local).
    // A missing file is posted to `notifications`, which outlives the player.
    explicit AudioPlayer(NotificationCenter &notifications, std::shared_ptr<CloudItemDownloads> cloudItems = nullptr,
                         QObject *parent = nullptr);
    // `cloudItems` may be null: every file is then local.
    AudioPlayer(NotificationCenter &notifications, PlayerFactory playerFactory,
                std::shared_ptr<CloudItemDownloads> cloudItems, QObject *parent = nullptr);
    ~AudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    bool isReady() const { return m_isReady; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    // The platform player of the current file; none before the first set-up
    // succeeds. The player bar sets the playback rate on it.
    PlatformAudioPlayer *player() const { return m_player.get(); }
    QUrl currentUrl() const { return m_currentUrl; }
    // Whether `setup` (a number setupAudio handed out) is the newest set-up.
    bool isCurrentSetup(quint64 setup) const { return setup == m_setupCount; }

    // Prepares the player for a file; the work finishes asynchronously (the
    // file is probed on the thread pool). A newer set-up supersedes one still
    // waiting or probing: only the newest creates a player. With `file`
    // (the file `url` names, held open: a sync folder copy) the wait for
    // the copy goes by `url` and what is played is `file`, kept open for
    // as long as the player plays it.
    void setupAudio(const QUrl &url, bool autoplay, std::shared_ptr<const HeldFile> file = nullptr);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void skipForward(double seconds);
    Q_INVOKABLE void skipBackward(double seconds);
    // (Re)starts the 0.1 s progress timer.
    void startProgressTimer();

signals:
    void isPlayingChanged();
    void isReadyChanged();
    void currentTimeChanged();
    void durationChanged();

private:
    QCoro::Task<> prepare(QUrl url, bool autoplay, quint64 setup, std::shared_ptr<const HeldFile> file);
    QCoro::Task<bool> waitForCloudItem(QString path, quint64 setup);
    void createPlayer(const QUrl &url, std::shared_ptr<const HeldFile> file, double duration, bool autoplay);
    void moveTo(double seconds);
    void progressTick();

    void setIsPlaying(bool value);
    void setIsReady(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);

    NotificationCenter &m_notifications;
    PlayerFactory m_playerFactory;
    std::shared_ptr<CloudItemDownloads> m_cloudItems;
    // Declared first, so it closes after the player that reads it.
    std::shared_ptr<const HeldFile> m_playedFile;
    std::unique_ptr<PlatformAudioPlayer> m_player;
    bool m_isPlaying = false;
    bool m_isReady = false;
    double m_currentTime = 0;
    double m_duration = 0;
    ClockTimer *m_progressTimer = nullptr;
    QUrl m_currentUrl;
    quint64 m_setupCount = 0;
};

} // namespace quorvel
