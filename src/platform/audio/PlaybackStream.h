#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel {

class AudioDecoder;
class TimeStretcher;

// The sound of one stretch of playback, for an audio sink to pull: a worker
// thread decodes the file from a start position, time-stretches it to the
// playback rate and keeps about a second of interleaved 32-bit float frames
// queued; readData() only copies from that queue, so the thread that runs the
// sink never decodes. A new position or rate means a new stream.
class PlaybackStream : public QIODevice
{
    Q_OBJECT
public:
    PlaybackStream(QString path, double startSeconds, double rate, int sampleRate, int channels,
                   QObject *parent = nullptr);
    // Stops the worker and waits for it.
    ~PlaybackStream() override;

    // Opens the device for reading and starts decoding.
    void start();

    // Enough is queued to start a sink without a gap (or the audio is over).
    bool isPrimed() const;
    // Every frame was produced and read.
    bool isFinished() const;
    // Seconds of output read so far.
    double secondsRead() const;
    // Why decoding stopped early; empty when it did not.
    QString error() const;

    bool isSequential() const override { return true; }
    // Never true: an audio sink that sees its source at the end starts a
    // drain of its own, whose completion can call back into a sink already
    // destroyed (Qt 6.4, PulseAudio). The player ends playback itself.
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override;

signals:
    // Emitted once, on the thread that owns the stream, when isPrimed() becomes true.
    void primed();
    // Emitted instead of primed() when the file cannot be played at all.
    void failed(const QString &description);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    void run();
    void produce(AudioDecoder &decoder, TimeStretcher &stretcher);
    bool queue(const std::vector<float> &samples);
    void endProduction(const QString &error);
    void announcePrimed(); // with m_mutex held
    qsizetype unreadBytes() const;

    const QString m_path;
    const double m_startSeconds;
    const double m_rate;
    const int m_sampleRate;
    const int m_channels;
    const qsizetype m_frameBytes;
    const qsizetype m_capacityBytes;
    const qsizetype m_primeBytes;

    mutable std::mutex m_mutex;
    std::condition_variable m_spaceFreed;
    QByteArray m_queue;
    qsizetype m_readOffset = 0;
    qint64 m_bytesRead = 0;
    bool m_productionEnded = false;
    bool m_primedAnnounced = false;
    bool m_stopping = false;
    QString m_error;
    std::thread m_worker;
};

} // namespace quorvel
