/*
 * Prepares an audio file in steps that suspend, then plays it through the platform player the
 * factory makes. setupAudio numbers the set-up and starts prepare, which waits for a cloud copy if
 * need be, probes the duration off the main thread and ends in createPlayer. After the waits the
 * number is compared with m_setupCount, so a set-up that was overtaken, or whose AudioPlayer is
 * gone, ends without touching it. From then on play, pause and the timer's progressTick read the
 * state back from the platform player and publish it through setters that signal only on change.
 */
#include "AudioPlayer.h"

#include "models/DoubleText.h"
#include "models/NotificationNames.h"
#include "platform/audio/FfmpegAudioPlayer.h"
#include "platform/clouddrive/CloudItemDownloads.h"
#include "platform/files/HeldFile.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "platform/system/NotificationCenter.h"
#include "platform/system/OffThread.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace quorvel {

namespace {

using namespace std::chrono_literals;

constexpr auto progressInterval = 100ms;
constexpr int downloadAttempts = 30;
constexpr auto downloadAttemptInterval = 1s;

void log(const QString &line)
{
    ConsoleLog::write(line);
}

// A lambda made inside a coroutine can lose its captures (GCC 12): a function.
bool isSuperseded(const QPointer<AudioPlayer> &player, quint64 setup)
{
    // A destroyed player counts as superseded: the QPointer is null then, and the test order keeps
    // isCurrentSetup from being called on it.
    if (player && player->isCurrentSetup(setup))
        return false;
    log(QStringLiteral("Error accessing audio file: the set-up was superseded"));
    return true;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A state that cannot be read counts as unknown, like a failed read.
QCoro::Task<std::optional<CloudItemDownloads::ItemState>> readItemState(std::shared_ptr<CloudItemDownloads> cloudItems,
                                                                        QString path)
{
    try {
        auto reading = cloudItems->itemState(path);
        co_return co_await std::move(reading);
    } catch (const AppError &) {
        co_return std::nullopt;
    }
}

// The probe's job for the pool, made outside the coroutine (GCC 12).
std::function<double()> probeJob(std::function<double(const QString &)> probe, QString path)
{
    return [probe = std::move(probe), path = std::move(path)] { return probe(path); };
}

// The file's duration, read on the thread pool; none when the file cannot be played.
QCoro::Task<std::optional<double>> probeOffThread(std::function<double(const QString &)> probe, QString path)
{
    try {
        auto probing = runOffThread(probeJob(std::move(probe), std::move(path)));
        co_return co_await std::move(probing);
    } catch (const AppError &error) {
        log(QStringLiteral("🎵 [DEBUG] ERROR setting up audio player: ") + error.description());
        co_return std::nullopt;
    }
}

AudioPlayer::PlayerFactory ffmpegPlayers()
{
    return {&FfmpegAudioPlayer::probe,
            [](const QString &path, double duration) -> std::unique_ptr<PlatformAudioPlayer> {
                return std::make_unique<FfmpegAudioPlayer>(path, duration);
            }};
}

} // namespace

AudioPlayer::AudioPlayer(NotificationCenter &notifications, std::shared_ptr<CloudItemDownloads> cloudItems,
                         QObject *parent)
    : AudioPlayer(notifications, ffmpegPlayers(), std::move(cloudItems), parent)
{
}

AudioPlayer::AudioPlayer(NotificationCenter &notifications, PlayerFactory playerFactory,
                         std::shared_ptr<CloudItemDownloads> cloudItems, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_playerFactory(std::move(playerFactory))
    , m_cloudItems(std::move(cloudItems))
    , m_progressTimer(Environment::current().clock().createTimer(this))
{
    connect(m_progressTimer, &ClockTimer::timeout, this, &AudioPlayer::progressTick);
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::setupAudio(const QUrl &url, bool autoplay, std::shared_ptr<const HeldFile> file)
{
    assertMainThread();
    log(QStringLiteral("🎵 [DEBUG] AudioPlayer.setupAudio called with URL: ") + url.path());
    log(QStringLiteral("🎵 [DEBUG] Autoplay: ") + boolText(autoplay));
    // Only the flag is reset here; the previous player, position and duration stay until
    // createPlayer replaces them.
    setIsReady(false);
    // Raising the count is what supersedes earlier work: if set-up 1 is still probing when this
    // makes the count 2, isCurrentSetup(1) turns false and set-up 1 creates no player, even when
    // set-up 2 itself fails later.
    detached(prepare(url, autoplay, ++m_setupCount, std::move(file)), QStringLiteral("Audio set-up"));
}

QCoro::Task<> AudioPlayer::prepare(QUrl url, bool autoplay, quint64 setup, std::shared_ptr<const HeldFile> file)
{
    // A URL that does not name a local file gives an empty path, which does not exist, so it is
    // announced as a missing file too.
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path)) {
        log(QStringLiteral("🎵 [DEBUG] ERROR: Audio file doesn't exist at ") + path);
        m_notifications.post(NotificationNames::audioFileNotFound, {{NotificationNames::fileNameKey, url.fileName()}});
        co_return;
    }
    log(QStringLiteral("🎵 [DEBUG] Audio file exists, continuing setup"));

    // The object may be destroyed during any co_await below. Members may be used again only after
    // self has been tested, and only until the next wait.
    QPointer<AudioPlayer> self(this);
    if (m_cloudItems) {
        auto waiting = waitForCloudItem(path, setup);
        const bool proceed = co_await std::move(waiting);
        if (!self || !proceed)
            co_return;
    }
    // The file can disappear while the cloud wait runs, so it is looked for again; this time the
    // set-up ends without a notification.
    if (!QFileInfo::exists(path))
        co_return;
    log(QStringLiteral("🎵 [DEBUG] Creating AVAudioPlayer with URL: ") + path);
    // The probe function and the path are passed as copies, so the job on the pool does not depend
    // on this object staying alive.
    auto probing = probeOffThread(m_playerFactory.probe, file ? file->path() : path);
    const std::optional<double> duration = co_await std::move(probing);
    // An empty duration means that the probe failed and has already logged why.
    if (!duration || isSuperseded(self, setup))
        co_return;
    self->createPlayer(url, std::move(file), *duration, autoplay);
}

// Waits while a cloud item is not on this machine; false when the set-up
// ends here (the download cannot be asked for, or a newer set-up began).
QCoro::Task<bool> AudioPlayer::waitForCloudItem(QString path, quint64 setup)
{
    QPointer<AudioPlayer> self(this);
    // startDownloading runs on this object itself, so the local reference keeps it alive until the
    // await ends, even if the player is destroyed meanwhile.
    const std::shared_ptr<CloudItemDownloads> cloudItems = m_cloudItems;

    auto reading = readItemState(cloudItems, path);
    const auto state = co_await std::move(reading);
    if (isSuperseded(self, setup))
        co_return false;
    // An unreadable state is treated like a local file: the set-up goes on and the probe decides.
    // In the loop below an unreadable state only costs one more attempt.
    if (!state || !state->isCloudItem)
        co_return true;

    // Only an item with nothing downloaded is asked for. One that is already Current leaves the
    // loop at its first reading, without a sleep.
    if (state->downloadStatus == CloudItemDownloads::DownloadStatus::NotDownloaded) {
        try {
            auto asking = cloudItems->startDownloading(path);
            co_await std::move(asking);
        } catch (const AppError &error) {
            log(QStringLiteral("Error accessing audio file: ") + error.description());
            co_return false;
        }
        if (isSuperseded(self, setup))
            co_return false;
    }

    // Running out of attempts does not end the set-up. After 30 readings, each followed by a 1 s
    // sleep, the result is still true, and prepare tries whatever is at the path.
    for (int attempt = 0; attempt < downloadAttempts; ++attempt) {
        auto rereading = readItemState(cloudItems, path);
        const auto current = co_await std::move(rereading);
        if (isSuperseded(self, setup))
            co_return false;
        if (current && current->downloadStatus == CloudItemDownloads::DownloadStatus::Current)
            break;
        auto sleeping = Environment::current().clock().sleep(downloadAttemptInterval);
        co_await std::move(sleeping);
        if (isSuperseded(self, setup))
            co_return false;
    }
    co_return true;
}

void AudioPlayer::createPlayer(const QUrl &url, std::shared_ptr<const HeldFile> file, double duration, bool autoplay)
{
    // The order matters: this assignment destroys the old player while m_playedFile still holds
    // its file open, and only the next line lets that file go. The path must also be read before
    // file is moved from.
    m_player = m_playerFactory.create(file ? file->path() : url.toLocalFile(), duration);
    m_playedFile = std::move(file);
    log(QStringLiteral("🎵 [DEBUG] AVAudioPlayer created successfully"));
    setIsReady(true);
    m_currentUrl = url;
    if (autoplay) {
        // m_isPlaying can still be true from the previous file, in which case play() skips its own
        // prepareToPlay; the new player is therefore prepared here.
        m_player->prepareToPlay();
        log(QStringLiteral("🎵 [DEBUG] Audio prepared to play"));
    }
    setDuration(m_player->duration());
    setCurrentTime(0);
    log(QStringLiteral("🎵 [DEBUG] Audio duration: ") + doubleText(m_duration));
    if (autoplay) {
        log(QStringLiteral("🎵 [DEBUG] Auto-playing audio"));
        play();
    }
}

void AudioPlayer::play()
{
    assertMainThread();
    log(QStringLiteral("🎵 [DEBUG] AudioPlayer.play() called"));
    log(QStringLiteral("🎵 [DEBUG] Player exists: ") + boolText(m_player != nullptr));
    if (!m_player)
        return;
    if (!m_isPlaying)
        m_player->prepareToPlay();
    m_player->play();
    // Publishes the player's own answer instead of assuming success, so a player that did not
    // start shows as not playing.
    setIsPlaying(m_player->isPlaying());
    log(QStringLiteral("🎵 [DEBUG] Is playing after play call: ") + boolText(m_isPlaying));
    startProgressTimer();
}

void AudioPlayer::pause()
{
    assertMainThread();
    if (m_player)
        m_player->pause();
    setIsPlaying(m_player && m_player->isPlaying());
    // Without ticks the published position stays where the last one left it, and the skips count
    // from there.
    m_progressTimer->stop();
}

void AudioPlayer::seek(double seconds)
{
    // The position is passed on as given; only the two skips limit it, each at the end it moves
    // towards.
    moveTo(seconds);
}

void AudioPlayer::skipForward(double seconds)
{
    // Counts from the last published position, which a tick refreshes every 100 ms during
    // playback. At 55 s of 60 s, skipping 15 s goes to 60 and not 70; if the timer is running, its
    // next tick can then treat this as the end.
    moveTo(std::min(m_currentTime + seconds, m_duration));
}

void AudioPlayer::skipBackward(double seconds)
{
    moveTo(std::max(m_currentTime - seconds, 0.0));
}

void AudioPlayer::moveTo(double seconds)
{
    assertMainThread();
    if (m_player)
        m_player->setCurrentTime(seconds);
    // Published at once, with or without a player, so the views need not wait for a tick and also
    // follow while paused.
    setCurrentTime(seconds);
}

void AudioPlayer::startProgressTimer()
{
    m_progressTimer->stop();
    m_progressTimer->start(progressInterval);
}

void AudioPlayer::progressTick()
{
    setCurrentTime(m_player ? m_player->currentTime() : 0);
    setIsPlaying(m_player && m_player->isPlaying());
    // The end is recognised by position, not by the player's state. For a 12 s file, a reading of
    // 12.0 stops the player, publishes not playing and position 0, and ends the ticks. Without a
    // player and before the first set-up both values are 0, so a timer started then stops itself
    // at its first tick.
    if (m_currentTime >= m_duration) {
        if (m_player)
            m_player->stop();
        setIsPlaying(false);
        setCurrentTime(0);
        m_progressTimer->stop();
    }
}

void AudioPlayer::setIsPlaying(bool value)
{
    if (assignIfChanged(m_isPlaying, value))
        emit isPlayingChanged();
}

void AudioPlayer::setIsReady(bool value)
{
    if (assignIfChanged(m_isReady, value))
        emit isReadyChanged();
}

void AudioPlayer::setCurrentTime(double value)
{
    if (assignIfChanged(m_currentTime, value))
        emit currentTimeChanged();
}

void AudioPlayer::setDuration(double value)
{
    if (assignIfChanged(m_duration, value))
        emit durationChanged();
}

} // namespace quorvel

#include "moc_AudioPlayer.cpp"
