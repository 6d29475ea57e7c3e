/*
 * Moves PCM blocks from push() through a queue to run(), which writes them in order on the encoder
 * thread. One mutex guards the queue, the closing flag and the error text, and encoding happens
 * outside it, so a slow write does not block push(). finish() only raises the flag and waits:
 * run() still empties the queue first, unless a write fails.
 */
#include "AacEncoderThread.h"

#include "AacFileWriter.h"

#include "platform/system/AppError.h"

#include <QThread>

namespace quorvel {

AacEncoderThread::AacEncoderThread(std::unique_ptr<AacFileWriter> writer, FailureHandler failureHandler)
    : m_writer(std::move(writer))
    , m_failureHandler(std::move(failureHandler))
    , m_owner(QThread::currentThread())
    , m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(QStringLiteral("AAC encoder"));
    m_thread->start();
}

AacEncoderThread::~AacEncoderThread()
{
    finish();
}

void AacEncoderThread::push(QByteArray interleavedPcm)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closing || !m_error.isEmpty())
            return;
        m_queue.push_back(std::move(interleavedPcm));
    }
    m_wake.notify_one();
}

void AacEncoderThread::finish()
{
    Q_ASSERT(QThread::currentThread() == m_owner);
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_closing = true;
    }
    m_wake.notify_one();
    // The failure handler can still run during this wait, so the caller must hold no lock that the
    // handler takes.
    m_thread->wait();
}

qint64 AacEncoderThread::completeBytes() const
{
    return m_writer->completeBytes();
}

QString AacEncoderThread::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AacEncoderThread::run()
{
    for (;;) {
        QByteArray block;
        {
            std::unique_lock lock(m_mutex);
            // The predicate also covers a notification sent before the wait began, which would
            // otherwise be lost.
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                break; // closing, and everything is written
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!writeBlock(block))
            return; // the writer gave up and left the file as it should stay
    }
    finishWriter();
}

bool AacEncoderThread::writeBlock(const QByteArray &block)
{
    Q_ASSERT(QThread::currentThread() == m_thread.get());
    // A stereo frame is 4 bytes, so a block of 4096 bytes holds 1024 frames; a trailing partial
    // frame would be cut off by the division.
    const qsizetype frames = block.size() / qsizetype(sizeof(qint16) * size_t(m_writer->channels()));
    try {
        m_writer->write(reinterpret_cast<const qint16 *>(block.constData()), frames);
        return true;
    } catch (const AppError &failure) {
        fail(failure.description());
        return false;
    }
}

void AacEncoderThread::finishWriter()
{
    Q_ASSERT(QThread::currentThread() == m_thread.get());
    try {
        m_writer->finish();
    } catch (const AppError &failure) {
        fail(failure.description());
    }
}

void AacEncoderThread::fail(const QString &reason)
{
    {
        std::lock_guard lock(m_mutex);
        m_error = reason;
        m_queue.clear();
    }
    // Called with the mutex released, so the handler can call error() without a deadlock.
    if (m_failureHandler)
        m_failureHandler(reason);
}

} // namespace quorvel
