/*
 * Drives playback as a series of stretches, each pairing one PlaybackStream with one audio sink.
 * prepareToPlay() fixes the stretch's start and rate and starts the stream, play() adds the sink,
 * and the sink starts once the stream is primed. From then on a timer polls for the end. Seeking
 * or changing the effective rate goes through restartAt(), which ends the stretch and plays again
 * if it was playing. While playing, the position is computed from the sink; otherwise m_position
 * holds it, so it must be saved before a stretch is torn down.
 */
#include "FfmpegAudioPlayer.h"

#include "AudioDecoder.h"
#include "PlaybackStream.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/MainThread.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr float slowestRate = 0.5f;
constexpr float fastestRate = 2.0f;
constexpr int endPollMilliseconds = 20;
// Audio the sink still holds when the stream runs dry is heard within its
// latency; this margin only guards against a device that stalls.
constexpr double drainMarginSeconds = 1.0;
// Half a second in the sink rides out a busy machine; the position does not
// depend on it, since it counts what the device has played.
constexpr qint64 sinkBufferMicroseconds = 500000;

} // namespace

void FfmpegAudioPlayer::SinkStopper::operator()(QAudioSink *sink) const
{
    // Disconnecting first keeps the state change that stop() causes from reaching
    // handleSinkState() during teardown.
    sink->disconnect();
    sink->stop();
    delete sink;
}

double FfmpegAudioPlayer::probe(const QString &path)
{
    return AudioDecoder::fileDuration(path);
}

FfmpegAudioPlayer::FfmpegAudioPlayer(const QString &path, double duration, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_duration(duration)
{
    m_endPoll.setInterval(endPollMilliseconds);
    connect(&m_endPoll, &QTimer::timeout, this, &FfmpegAudioPlayer::checkEnd);
}

FfmpegAudioPlayer::~FfmpegAudioPlayer()
{
    endStretch();
}

double FfmpegAudioPlayer::currentTime() const
{
    assertMainThread();
    if (!m_playing)
        return m_position;
    // Until the stream is primed the sink has not started, so the position stays at the start of
    // the stretch.
    if (!m_sink || m_sink->state() == QAudio::StoppedState)
        return m_stretchStart;
    const double heard = double(m_sink->processedUSecs()) / 1e6;
    // Device time is scaled to file time: a stretch from 10 s at rate 1.5 with 4 s heard is at 16
    // s. The cap keeps the result within the file.
    return std::min(m_stretchStart + heard * m_stretchRate, m_duration);
}

void FfmpegAudioPlayer::setCurrentTime(double seconds)
{
    assertMainThread();
    // NaN would pass through the clamp, so anything not finite goes to the beginning.
    restartAt(std::isfinite(seconds) ? std::clamp(seconds, 0.0, m_duration) : 0.0);
}

bool FfmpegAudioPlayer::prepareToPlay()
{
    assertMainThread();
    // A stream prepared earlier is reused, so play() after prepareToPlay() does not start decoding
    // again.
    if (m_stream)
        return true;
    if (!chooseOutput())
        return false;
    // Start and rate are frozen for the whole stretch: currentTime() calculates with them, and the
    // rate setters compare against them to decide on a restart.
    m_stretchStart = m_position;
    m_stretchRate = effectiveRate();
    m_stream = std::make_unique<PlaybackStream>(m_path, m_stretchStart, m_stretchRate, m_format.sampleRate(),
                                                m_format.channelCount());
    connect(m_stream.get(), &PlaybackStream::failed, this, &FfmpegAudioPlayer::stopWithError);
    m_stream->start();
    return true;
}

bool FfmpegAudioPlayer::play()
{
    assertMainThread();
    if (m_playing)
        return true;
    // At the end of the file, play() begins again from 0. m_playing is still false here, so
    // restartAt() moves the position without calling back into play().
    if (m_duration > 0 && m_position >= m_duration)
        restartAt(0);
    if (!prepareToPlay())
        return false;
    m_sink.reset(new QAudioSink(m_device, m_format));
    m_sink->setBufferSize(m_format.bytesForDuration(sinkBufferMicroseconds));
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &FfmpegAudioPlayer::handleSinkState);
    m_playing = true;
    // A stream prepared in advance may have been primed already, in which case waiting for the
    // signal would leave the sink unstarted.
    if (m_stream->isPrimed())
        startSink();
    else
        connect(m_stream.get(), &PlaybackStream::primed, this, &FfmpegAudioPlayer::startSink);
    return true;
}

void FfmpegAudioPlayer::pause()
{
    assertMainThread();
    // Must precede endStretch(), which destroys the sink the position is read from; m_playing must
    // also still be true.
    m_position = currentTime();
    endStretch();
    m_playing = false;
}

void FfmpegAudioPlayer::stop()
{
    assertMainThread();
    // Each stretch holds its decoded audio ahead of the position, so a pause
    // lets go of everything prepared already.
    pause();
}

void FfmpegAudioPlayer::setRateEnabled(bool enabled)
{
    assertMainThread();
    m_rateEnabled = enabled;
    if (m_stream && effectiveRate() != m_stretchRate)
        restartAt(currentTime());
}

void FfmpegAudioPlayer::setRate(float rate)
{
    assertMainThread();
    if (!std::isfinite(rate))
        return;
    m_rate = std::clamp(rate, slowestRate, fastestRate);
    // A new rate set while rate changes are disabled leaves the effective rate at 1.0, so playback
    // goes on without a break.
    if (m_stream && effectiveRate() != m_stretchRate)
        restartAt(currentTime());
}

double FfmpegAudioPlayer::effectiveRate() const
{
    return m_rateEnabled ? double(m_rate) : 1.0;
}

bool FfmpegAudioPlayer::chooseOutput()
{
    m_device = QMediaDevices::defaultAudioOutput();
    if (m_device.isNull()) {
        ConsoleLog::write(QStringLiteral("Audio playback failed: no audio output device is available"));
        return false;
    }
    const QAudioFormat preferred = m_device.preferredFormat();
    m_format.setSampleRate(preferred.sampleRate() > 0 ? preferred.sampleRate() : 44100);
    // The stream is built with this same format, so mono or stereo is settled here: a device
    // preferring 6 channels gets 2.
    m_format.setChannelCount(std::clamp(preferred.channelCount(), 1, 2));
    m_format.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(m_format)) {
        ConsoleLog::write(QStringLiteral("Audio playback failed: the audio output does not take float samples"));
        return false;
    }
    return true;
}

void FfmpegAudioPlayer::startSink()
{
    if (!m_sink || !m_stream)
        return;
    m_sink->start(m_stream.get());
    if (m_sink->error() != QAudio::NoError) {
        stopWithError(QStringLiteral("the audio output could not be opened"));
        return;
    }
    // An invalid clock means that the stream has not yet been seen to finish; checkEnd() starts it
    // once per stretch.
    m_drainClock.invalidate();
    m_endPoll.start();
}

void FfmpegAudioPlayer::endStretch()
{
    // The timer stops first because checkEnd() uses stream and sink without null checks; the sink
    // goes before the stream it reads from.
    m_endPoll.stop();
    m_sink.reset();
    m_stream.reset();
}

void FfmpegAudioPlayer::restartAt(double seconds)
{
    const bool wasPlaying = m_playing;
    endStretch();
    // Cleared so that play() does not return early; wasPlaying remembers whether to resume.
    m_playing = false;
    m_position = seconds;
    if (wasPlaying)
        play();
}

void FfmpegAudioPlayer::handleSinkState()
{
    if (m_sink && m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        stopWithError(QStringLiteral("the audio output stopped"));
}

void FfmpegAudioPlayer::checkEnd()
{
    if (!m_stream->isFinished())
        return;
    const double heard = double(m_sink->processedUSecs()) / 1e6;
    const double written = m_stream->secondsRead();
    if (!m_drainClock.isValid()) {
        m_drainClock.start();
        // Allows for what the sink still holds: with 30 s written and 29.6 s heard, the wait is at
        // most about 1.4 s.
        m_drainDeadline = written - heard + drainMarginSeconds;
    }
    // Within 5 ms of the written length counts as fully heard, which absorbs rounding between the
    // two figures.
    if (heard < written - 0.005 && double(m_drainClock.elapsed()) / 1000 < m_drainDeadline)
        return;
    // A stream can finish with an error; it is logged before endStretch() destroys the stream that
    // holds it.
    if (!m_stream->error().isEmpty())
        ConsoleLog::write(QStringLiteral("Audio playback failed: ") + m_stream->error());
    endStretch();
    m_playing = false;
    m_position = m_duration;
}

void FfmpegAudioPlayer::stopWithError(const QString &description)
{
    ConsoleLog::write(QStringLiteral("Audio playback failed: ") + description);
    // As in pause(), the position is taken while the stretch still exists.
    m_position = currentTime();
    endStretch();
    m_playing = false;
}

} // namespace quorvel

#include "moc_FfmpegAudioPlayer.cpp"
