#pragma once

#include "PlatformAudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QAudioSink;

namespace quorvel {

class PlaybackStream;

// Plays an audio file into the default audio output (QAudioSink, PulseAudio):
// FFmpeg decodes and a TimeStretcher changes the speed on a worker thread
// (PlaybackStream); this object only starts and stops streams and reads the
// sink's progress. Each stretch of playback between a start and a pause,
// seek or rate change is one stream and one sink, so the position is always
// the stretch's start plus the time the sink has played, times the rate.
class FfmpegAudioPlayer final : public QObject, public PlatformAudioPlayer
{
    Q_OBJECT
public:
    // Reads the file's duration in seconds: it opens and parses the file, so
    // run it off the main thread. Throws AppError (domain "AudioDecoder")
    // when the file is missing or holds no playable audio.
    static double probe(const QString &path);

    // A player of `path`, whose duration probe() read. Reads nothing itself:
    // decoding starts on a worker thread when playback is prepared.
    FfmpegAudioPlayer(const QString &path, double duration, QObject *parent = nullptr);
    ~FfmpegAudioPlayer() override;

    double duration() const override { return m_duration; }
    double currentTime() const override;
    void setCurrentTime(double seconds) override;

    bool isPlaying() const override { return m_playing; }
    bool prepareToPlay() override;
    bool play() override;
    void pause() override;
    void stop() override;

    bool isRateEnabled() const override { return m_rateEnabled; }
    void setRateEnabled(bool enabled) override;
    float rate() const override { return m_rate; }
    void setRate(float rate) override;

private:
    struct SinkStopper
    {
        // A running sink must be stopped before it is destroyed.
        void operator()(QAudioSink *sink) const;
    };

    double effectiveRate() const;
    bool chooseOutput();
    void startSink();
    void endStretch();
    void restartAt(double seconds);
    void handleSinkState();
    void checkEnd();
    void stopWithError(const QString &description);

    const QString m_path;
    const double m_duration;
    double m_position = 0; // while no stretch plays
    bool m_playing = false;
    bool m_rateEnabled = false;
    float m_rate = 1.0f;

    QAudioDevice m_device;
    QAudioFormat m_format;
    double m_stretchStart = 0;
    double m_stretchRate = 1;
    // Declared before the sink: the sink that reads the stream goes first.
    std::unique_ptr<PlaybackStream> m_stream;
    std::unique_ptr<QAudioSink, SinkStopper> m_sink;
    // While a stretch plays: notices the end of the stream, then waits until
    // the sink has played what it holds.
    QTimer m_endPoll;
    QElapsedTimer m_drainClock;
    double m_drainDeadline = 0; // seconds after the stream ended
};

} // namespace quorvel
