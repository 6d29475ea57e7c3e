/*
 * Produces playback audio on a worker thread and hands it out through the QIODevice read
 * interface. run() decodes, stretches and queues blocks, waiting when the queue is full;
 * readData() takes bytes out and wakes it. The queue, its counters and the flags are shared under
 * m_mutex. primed() or failed() is emitted through the event loop of the stream's thread, and
 * start() is to be called once.
 */
#include "PlaybackStream.h"

#include "AudioDecoder.h"
#include "TimeStretcher.h"
#include "platform/system/AppError.h"

#include <cstring>

namespace quorvel {

namespace {

constexpr qsizetype decodeBlockFrames = 4096;
constexpr double queueSeconds = 1.0;
constexpr double primeSeconds = 0.25;

} // namespace

// Sizes are in bytes of whole frames: 48000 Hz stereo has 8-byte frames, so the queue limit is
// 384000 bytes and priming takes 96000.
PlaybackStream::PlaybackStream(QString path, double startSeconds, double rate, int sampleRate, int channels,
                               QObject *parent)
    : QIODevice(parent)
    , m_path(std::move(path))
    , m_startSeconds(startSeconds)
    , m_rate(rate)
    , m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_frameBytes(qsizetype(sizeof(float)) * channels)
    , m_capacityBytes(qsizetype(queueSeconds * sampleRate) * m_frameBytes)
    , m_primeBytes(qsizetype(primeSeconds * sampleRate) * m_frameBytes)
{
}

PlaybackStream::~PlaybackStream()
{
    {
        // The flag changes under the lock, so the worker cannot miss it between testing its wait
        // condition and going to sleep. The join then keeps the members alive until the worker has
        // left them.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_spaceFreed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PlaybackStream::start()
{
    open(QIODevice::ReadOnly);
    m_worker = std::thread([this] { run(); });
}

bool PlaybackStream::isPrimed() const
{
    std::lock_guard lock(m_mutex);
    // A failure before priming sets the flag as well, hence the check of the error.
    return m_primedAnnounced && m_error.isEmpty();
}

bool PlaybackStream::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_productionEnded && unreadBytes() == 0;
}

double PlaybackStream::secondsRead() const
{
    std::lock_guard lock(m_mutex);
    // Counts output time, not file time: at rate 2, one second read here covers two seconds of the
    // file.
    return double(m_bytesRead / m_frameBytes) / m_sampleRate;
}

QString PlaybackStream::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

qint64 PlaybackStream::bytesAvailable() const
{
    std::lock_guard lock(m_mutex);
    return unreadBytes() + QIODevice::bytesAvailable();
}

qint64 PlaybackStream::readData(char *data, qint64 maxSize)
{
    qsizetype count = 0;
    {
        std::lock_guard lock(m_mutex);
        // Only whole frames leave the queue: a request for 1003 bytes with 8-byte frames yields at
        // most 1000. An empty queue yields 0, which is not the end of the stream.
        count = std::min<qsizetype>(unreadBytes(), maxSize - maxSize % m_frameBytes);
        std::memcpy(data, m_queue.constData() + m_readOffset, size_t(count));
        m_readOffset += count;
        m_bytesRead += count;
        // Read bytes are cut off only once they amount to a full queue's worth, which spares
        // shifting the remaining data on every read.
        if (m_readOffset >= m_capacityBytes) {
            m_queue.remove(0, m_readOffset);
            m_readOffset = 0;
        }
    }
    m_spaceFreed.notify_one();
    return count;
}

qint64 PlaybackStream::writeData(const char *, qint64)
{
    return -1;
}

void PlaybackStream::run()
{
    try {
        AudioDecoder decoder(m_path, m_sampleRate, m_channels);
        if (m_startSeconds > 0)
            decoder.seek(m_startSeconds);
        TimeStretcher stretcher(m_sampleRate, m_channels, m_rate);
        produce(decoder, stretcher);
        endProduction({});
    } catch (const AppError &error) {
        // An AppError must not leave the thread function, which would terminate the program; its
        // text becomes the stream's error.
        endProduction(error.description());
    }
}

void PlaybackStream::produce(AudioDecoder &decoder, TimeStretcher &stretcher)
{
    std::vector<float> decoded;
    std::vector<float> stretched;
    while (true) {
        decoded.clear();
        stretched.clear();
        const qsizetype frames = decoder.read(decoded, decodeBlockFrames);
        // No more frames means the end of the file: the stretcher still holds a tail that has to
        // be flushed and queued.
        if (frames == 0) {
            stretcher.finish(stretched);
            queue(stretched);
            return;
        }
        stretcher.process(decoded.data(), frames, stretched);
        if (!queue(stretched))
            return;
    }
}

// Waits for room, then queues the samples; false once the stream is stopping.
bool PlaybackStream::queue(const std::vector<float> &samples)
{
    std::unique_lock lock(m_mutex);
    // The limit is tested before appending, so the queue may exceed it by up to one block. That
    // way a block of any size gets in.
    m_spaceFreed.wait(lock, [this] { return m_stopping || unreadBytes() < m_capacityBytes; });
    if (m_stopping)
        return false;
    m_queue.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    if (unreadBytes() >= m_primeBytes)
        announcePrimed();
    return true;
}

void PlaybackStream::endProduction(const QString &error)
{
    std::lock_guard lock(m_mutex);
    m_productionEnded = true;
    m_error = error;
    // Before priming, an error emits failed() and sets the flag so that primed() cannot follow. A
    // later error emits nothing and shows only in error(), while the audio already queued stays
    // readable.
    if (!error.isEmpty() && !m_primedAnnounced) {
        m_primedAnnounced = true;
        QMetaObject::invokeMethod(
            this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
        return;
    }
    // A file too short to reach the priming threshold is announced here, at its end.
    announcePrimed();
}

void PlaybackStream::announcePrimed()
{
    if (m_primedAnnounced)
        return;
    m_primedAnnounced = true;
    // Queued because this runs on the worker with m_mutex held: a slot called directly would block
    // on that mutex as soon as it asked the stream for its state.
    QMetaObject::invokeMethod(
        this, [this] { emit primed(); }, Qt::QueuedConnection);
}

// Reads the queue without locking, so callers hold m_mutex.
qsizetype PlaybackStream::unreadBytes() const
{
    return m_queue.size() - m_readOffset;
}

} // namespace quorvel

#include "moc_PlaybackStream.cpp"
