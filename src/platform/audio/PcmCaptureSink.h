#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>

namespace quorvel {

// The device a QAudioSource writes captured audio into. It hands on whole
// frames only, keeping a partial frame until the rest of it arrives, on the
// thread the source writes from.
class PcmCaptureSink : public QIODevice
{
    Q_OBJECT
public:
    using BlockHandler = std::function<void(QByteArray wholeFrames)>;

    PcmCaptureSink(int bytesPerFrame, BlockHandler handler, QObject *parent = nullptr);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    int m_bytesPerFrame;
    BlockHandler m_handler;
    QByteArray m_partialFrame;
};

} // namespace quorvel
