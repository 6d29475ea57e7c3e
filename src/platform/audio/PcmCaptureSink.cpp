/*
 * Regroups written bytes into whole frames for the handler and carries the remainder over to the
 * next write.
 */
#include "PcmCaptureSink.h"

namespace quorvel {

PcmCaptureSink::PcmCaptureSink(int bytesPerFrame, BlockHandler handler, QObject *parent)
    : QIODevice(parent)
    , m_bytesPerFrame(bytesPerFrame)
    , m_handler(std::move(handler))
{
}

qint64 PcmCaptureSink::readData(char *, qint64)
{
    return -1;
}

qint64 PcmCaptureSink::writeData(const char *data, qint64 size)
{
    QByteArray block = m_partialFrame + QByteArray(data, size);
    // With 4-byte frames, 3 bytes kept and 8 new ones make 11: 8 go out and 3 wait.
    const qsizetype whole = block.size() - block.size() % m_bytesPerFrame;
    m_partialFrame = block.mid(whole);
    block.truncate(whole);
    if (!block.isEmpty())
        m_handler(std::move(block));
    // Bytes held back count as written too, since m_partialFrame keeps them.
    return size;
}

} // namespace quorvel

#include "moc_PcmCaptureSink.cpp"
