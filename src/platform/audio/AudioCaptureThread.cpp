/*
 * Keeps the QAudioSource on a separate thread by posting each operation to the sink, which lives
 * there, so that thread's event loop runs it. Posted calls run in order, and m_source needs no
 * lock because only they use it. Once stop() has ended the thread, start() reports a problem
 * instead of reopening.
 */
#include "AudioCaptureThread.h"

#include <QAudioSource>
#include <QThread>

namespace quorvel {

AudioCaptureThread::AudioCaptureThread(const QAudioFormat &format, PcmCaptureSink::BlockHandler blockHandler)
    : m_format(format)
    , m_owner(QThread::currentThread())
    , m_thread(std::make_unique<QThread>())
    , m_sink(std::make_unique<PcmCaptureSink>(format.bytesPerFrame(), std::move(blockHandler)))
{
    m_thread->setObjectName(QStringLiteral("Audio capture"));
    m_sink->moveToThread(m_thread.get());
    m_thread->start();
}

AudioCaptureThread::~AudioCaptureThread()
{
    // Destroying a QThread that still runs aborts the program, so it must end before the members
    // go.
    stop();
}

QString AudioCaptureThread::start(const QAudioDevice &microphone)
{
    Q_ASSERT(QThread::currentThread() == m_owner);
    // A blocking call to a thread without an event loop would never return.
    if (!m_thread->isRunning())
        return QStringLiteral("The recording has already ended");
    QString problem;
    QMetaObject::invokeMethod(
        m_sink.get(), [this, &microphone] { return openSource(microphone); }, Qt::BlockingQueuedConnection, &problem);
    return problem;
}

void AudioCaptureThread::suspend()
{
    sendToSource(&QAudioSource::suspend);
}

void AudioCaptureThread::resume()
{
    sendToSource(&QAudioSource::resume);
}

void AudioCaptureThread::sendToSource(void (QAudioSource::*action)())
{
    Q_ASSERT(QThread::currentThread() == m_owner);
    QMetaObject::invokeMethod(
        m_sink.get(),
        [this, action] {
            // Checked when the call runs, not when it is posted: a requestStop() in between may
            // have closed the source.
            if (m_source)
                (m_source.get()->*action)();
        },
        Qt::QueuedConnection);
}

void AudioCaptureThread::stop()
{
    Q_ASSERT(QThread::currentThread() == m_owner);
    if (!m_thread->isRunning())
        return;
    // The source has to be closed before quit(), since no posted call runs once the event loop
    // ends.
    QMetaObject::invokeMethod(
        m_sink.get(), [this] { closeSource(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void AudioCaptureThread::requestStop()
{
    QMetaObject::invokeMethod(
        m_sink.get(), [this] { closeSource(); }, Qt::QueuedConnection);
}

QString AudioCaptureThread::openSource(const QAudioDevice &microphone)
{
    Q_ASSERT(QThread::currentThread() == m_thread.get());
    if (m_source)
        return {};
    m_source = std::make_unique<QAudioSource>(microphone, m_format);
    // The sink accepts data only while open, so it opens before the source starts and closes after
    // the source is gone.
    m_sink->open(QIODevice::WriteOnly);
    m_source->start(m_sink.get());
    // start() returns nothing; a failure shows only in error().
    if (m_source->error() == QAudio::NoError)
        return {};
    closeSource();
    return QStringLiteral("The microphone \"%1\" could not be opened").arg(microphone.description());
}

void AudioCaptureThread::closeSource()
{
    Q_ASSERT(QThread::currentThread() == m_thread.get());
    if (!m_source)
        return;
    // A QAudioSource destroyed while running aborts inside libpulse.
    m_source->stop();
    m_source.reset();
    m_sink->close();
}

} // namespace quorvel
