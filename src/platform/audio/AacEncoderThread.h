#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel {

class AacFileWriter;

// Runs an AacFileWriter on a thread of its own, fed with blocks of
// interleaved 16-bit PCM, so that encoding and file writes never hold up the
// thread that captures audio.
class AacEncoderThread
{
public:
    explicit AacEncoderThread(std::unique_ptr<AacFileWriter> writer);
    ~AacEncoderThread();
    AacEncoderThread(const AacEncoderThread &) = delete;
    AacEncoderThread &operator=(const AacEncoderThread &) = delete;

    void start();
    // Queues whole frames for encoding.
    void push(QByteArray interleavedPcm);
    // Encodes what is queued, finalizes the file and ends the thread. Further
    // calls do nothing.
    void finish();

    qint64 completeBytes() const;
    // The first error of encoding or writing; empty while there is none.
    QString error() const;

private:
    void run();
    void writeBlock(const QByteArray &block);
    void finishWriter();

    std::unique_ptr<AacFileWriter> m_writer;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_closing = false;
    bool m_finished = false;
    QString m_error;
};

} // namespace quorvel
