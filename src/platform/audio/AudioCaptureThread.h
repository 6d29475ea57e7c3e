#pragma once

#include "PcmCaptureSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QString>

#include <memory>

class QAudioSource;
class QThread;

namespace quorvel {

// Reads a microphone on a thread of its own. The QAudioSource, its timers and
// the sink it writes into all live on the capture thread, so a main thread
// that is busy for seconds delays no read, and every captured block goes from
// there straight to the block handler, on the capture thread.
//
// The thread that made it sends start, suspend, resume and stop; only start
// and stop wait for the capture thread, which never waits for anyone.
class AudioCaptureThread
{
public:
    // Starts the capture thread; the microphone stays closed until start().
    AudioCaptureThread(const QAudioFormat &format, PcmCaptureSink::BlockHandler blockHandler);
    ~AudioCaptureThread();
    AudioCaptureThread(const AudioCaptureThread &) = delete;
    AudioCaptureThread &operator=(const AudioCaptureThread &) = delete;

    // Opens `microphone` and starts capturing. Empty when capture began,
    // otherwise why it could not.
    QString start(const QAudioDevice &microphone);
    void suspend();
    void resume();
    // Closes the microphone and ends the capture thread; no block arrives
    // after it returns. Further calls do nothing.
    void stop();

    // Closes the microphone soon, without waiting; from any thread.
    void requestStop();

private:
    // Runs `action` on the source on the capture thread, without waiting.
    void sendToSource(void (QAudioSource::*action)());
    QString openSource(const QAudioDevice &microphone);
    void closeSource();

    QAudioFormat m_format;
    QThread *m_owner;
    std::unique_ptr<QThread> m_thread;
    // Both live on the capture thread; the source is made and destroyed there.
    std::unique_ptr<PcmCaptureSink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
};

} // namespace quorvel
