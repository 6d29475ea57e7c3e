#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace quorvel {

class AacFileWriter;

// Runs an AacFileWriter on a thread of its own, fed with blocks of
// interleaved 16-bit PCM, so that encoding and file writes never hold up the
// thread that captures audio. Only the encoder thread touches the writer.
//
// When encoding or writing fails, the encoder gives up at once: the writer
// leaves the file cut back to its last complete fragment, queued and later
// blocks are dropped, and the failure handler runs once, on the encoder
// thread, with the reason.
class AacEncoderThread
{
public:
    using FailureHandler = std::function<void(const QString &reason)>;

    // Starts the encoder thread.
    AacEncoderThread(std::unique_ptr<AacFileWriter> writer, FailureHandler failureHandler);
    ~AacEncoderThread();
    AacEncoderThread(const AacEncoderThread &) = delete;
    AacEncoderThread &operator=(const AacEncoderThread &) = delete;

    // Queues whole frames for encoding; from any thread, never waits for the
    // encoder.
    void push(QByteArray interleavedPcm);
    // Encodes what is queued, finalizes the file and ends the thread. From
    // the thread that made the encoder; further calls do nothing.
    void finish();

    // From any thread.
    qint64 completeBytes() const;
    // The first error of encoding or writing; empty while there is none.
    // From any thread.
    QString error() const;

private:
    void run();
    bool writeBlock(const QByteArray &block);
    void finishWriter();
    void fail(const QString &reason);

    std::unique_ptr<AacFileWriter> m_writer;
    FailureHandler m_failureHandler;
    QThread *m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
    QString m_error;
    std::unique_ptr<QThread> m_thread; // last: runs once everything above exists
};

} // namespace quorvel
