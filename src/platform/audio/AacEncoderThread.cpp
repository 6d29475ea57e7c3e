#include "AacEncoderThread.h"

#include "AacFileWriter.h"

#include "platform/system/AppError.h"

namespace quorvel {

AacEncoderThread::AacEncoderThread(std::unique_ptr<AacFileWriter> writer)
    : m_writer(std::move(writer))
{
}

AacEncoderThread::~AacEncoderThread()
{
    finish();
}

void AacEncoderThread::start()
{
    if (!m_thread.joinable() && !m_finished)
        m_thread = std::thread([this] { run(); });
}

void AacEncoderThread::push(QByteArray interleavedPcm)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_queue.push_back(std::move(interleavedPcm));
    }
    m_wake.notify_one();
}

void AacEncoderThread::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    else
        finishWriter();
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
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty())
                break; // closing, and everything is written
            block = std::move(m_queue.front());
            m_queue.pop_front();
        }
        writeBlock(block);
    }
    finishWriter();
}

void AacEncoderThread::writeBlock(const QByteArray &block)
{
    if (!error().isEmpty())
        return;
    const qsizetype frames = block.size() / qsizetype(sizeof(qint16) * size_t(m_writer->channels()));
    try {
        m_writer->write(reinterpret_cast<const qint16 *>(block.constData()), frames);
    } catch (const AppError &failure) {
        std::lock_guard lock(m_mutex);
        m_error = failure.description();
    }
}

void AacEncoderThread::finishWriter()
{
    try {
        m_writer->finish();
    } catch (const AppError &failure) {
        std::lock_guard lock(m_mutex);
        if (m_error.isEmpty())
            m_error = failure.description();
    }
}

} // namespace quorvel
