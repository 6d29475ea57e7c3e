/*
 * Drives a microphone recording from the main thread while the samples travel on other threads.
 * Blocks from the capture object reach takeBlock(), which measures them and pushes them to the
 * encoder, which owns the file writer. record(), pause() and stop() move m_state, and the atomic
 * m_capturing mirrors it for the capture side. A failure of the encoder travels back through
 * encoderFailed() and a queued call to reportFailure(), which stops the recording and tells the
 * handler. Stopped is final: a recorder makes one recording.
 */
#include "FfmpegAudioRecorder.h"

#include "AacEncoderThread.h"
#include "AacFileWriter.h"
#include "AudioCaptureThread.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/MainThread.h"

#include <QMediaDevices>

#include <limits>

namespace quorvel {

namespace {

void checkSettings(const RecordingSettings &settings)
{
    if (settings.formatId != RecordingSettings::aacFormatId)
        throw AppError(errorDomain::audioRecorder, -1, QStringLiteral("Only AAC recordings are supported"));
    if (settings.sampleRate < 8000 || settings.sampleRate > 96000 || settings.numberOfChannels < 1
        || settings.numberOfChannels > 2 || settings.encoderBitRate <= 0)
        throw AppError(errorDomain::audioRecorder, -1, QStringLiteral("Unsupported recording settings"));
    // Captured audio is read as native (little-endian) signed 16-bit samples.
    if (settings.linearPcmBitDepth != 16 || settings.linearPcmIsFloat || settings.linearPcmIsBigEndian)
        throw AppError(errorDomain::audioRecorder, -1, QStringLiteral("Unsupported sample format for recording"));
}

} // namespace

FfmpegAudioRecorder::FfmpegAudioRecorder(const QString &filePath, const RecordingSettings &settings, qint64 sizeLimit)
    : m_filePath(filePath)
{
    // Runs before the file writer is made, so refused settings throw without touching the file
    // path.
    checkSettings(settings);
    m_format.setSampleRate(int(settings.sampleRate));
    m_format.setChannelCount(settings.numberOfChannels);
    m_format.setSampleFormat(QAudioFormat::Int16);
    // The encoder is made before the capture object, whose blocks go to it. As members are
    // destroyed in reverse order of declaration, the capture object also goes first.
    m_encoder = std::make_unique<AacEncoderThread>(std::make_unique<AacFileWriter>(filePath, m_format.sampleRate(),
                                                                                   m_format.channelCount(),
                                                                                   settings.encoderBitRate, sizeLimit),
                                                   [this](const QString &) { encoderFailed(); });
    m_capture =
        std::make_unique<AudioCaptureThread>(m_format, [this](QByteArray block) { takeBlock(std::move(block)); });
}

FfmpegAudioRecorder::~FfmpegAudioRecorder()
{
    // Destruction ends a running recording the way stop() does, so it too belongs on the main
    // thread. After an earlier stop() this does nothing.
    stop();
}

std::unique_ptr<AudioRecorder> FfmpegAudioRecorder::create(const QString &filePath, const RecordingSettings &settings)
{
    return std::make_unique<FfmpegAudioRecorder>(filePath, settings);
}

bool FfmpegAudioRecorder::record()
{
    assertMainThread();
    switch (m_state) {
    case State::Recording:
        return true;
    case State::Paused:
        // Raised before the device runs again: takeBlock() drops whatever arrives while the flag
        // is false, which would cost the first blocks.
        m_capturing = true;
        m_capture->resume();
        m_state = State::Recording;
        return true;
    case State::Stopped:
        m_error = QStringLiteral("The recording has already ended");
        return false;
    case State::Ready:
        break;
    }
    const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
    if (microphone.isNull()) {
        m_error = QStringLiteral("No microphone was found");
        return false;
    }
    m_capturing = true;
    // An empty text means that capture started. On failure the state stays Ready, so record() can
    // be called again, for instance once a microphone is plugged in.
    m_error = m_capture->start(microphone);
    if (!m_error.isEmpty()) {
        m_capturing = false;
        return false;
    }
    m_state = State::Recording;
    return true;
}

void FfmpegAudioRecorder::pause()
{
    assertMainThread();
    if (m_state != State::Recording)
        return;
    // Blocks already on their way when the pause began are dropped.
    m_capturing = false;
    m_capture->suspend();
    m_state = State::Paused;
}

void FfmpegAudioRecorder::stop()
{
    assertMainThread();
    if (m_state == State::Stopped)
        return;
    // Set first, so that a failure report still queued for the main thread finds the recording
    // ended and stays silent.
    m_state = State::Stopped;
    m_capturing = false;
    // Capture stops before the encoder is told to finish, because the blocks it delivers are
    // pushed into that encoder.
    m_capture->stop();
    m_encoder->finish();
}

bool FfmpegAudioRecorder::isRecording() const
{
    assertMainThread();
    return m_state == State::Recording;
}

void FfmpegAudioRecorder::updateMeters()
{
    assertMainThread();
    m_meter.refresh();
}

float FfmpegAudioRecorder::averagePower(int channel) const
{
    assertMainThread();
    // Only the first channel is measured.
    return channel == 0 ? m_meter.averagePower() : -std::numeric_limits<float>::infinity();
}

qint64 FfmpegAudioRecorder::completeFileSize() const
{
    return m_encoder->completeBytes();
}

QString FfmpegAudioRecorder::errorString() const
{
    assertMainThread();
    // A failure of the encoder outranks m_error, which holds only the reason why record() last
    // returned false.
    const QString encoderError = m_encoder->error();
    return encoderError.isEmpty() ? m_error : encoderError;
}

// Called from the capture side with whole frames, so the division below leaves no remainder: 4096
// bytes of 16-bit stereo at 4 bytes a frame are 1024 frames.
void FfmpegAudioRecorder::takeBlock(QByteArray wholeFrames)
{
    if (!m_capturing)
        return;
    if (m_meteringEnabled)
        m_meter.add(reinterpret_cast<const qint16 *>(wholeFrames.constData()),
                    wholeFrames.size() / m_format.bytesPerFrame(), m_format.channelCount());
    // Comes after the metering, since the move gives the samples away.
    m_encoder->push(std::move(wholeFrames));
}

void FfmpegAudioRecorder::encoderFailed()
{
    // On the encoder thread: the microphone closes now, whatever the main
    // thread is busy with; the main thread learns of it when it gets to it.
    m_capturing = false;
    m_capture->requestStop();
    // Queued through the context object, so the report runs on the main thread and is dropped if
    // the recorder is destroyed first.
    QMetaObject::invokeMethod(
        &m_mainThreadContext, [this] { reportFailure(); }, Qt::QueuedConnection);
}

void FfmpegAudioRecorder::reportFailure()
{
    // After stop() the failure is no news: errorString() tells it.
    if (m_state == State::Stopped)
        return;
    // Ends the recording before the handler runs, so the handler finds isRecording() false.
    stop();
    // The handler may destroy this recorder: nothing of it is used after.
    const FailureHandler handler = m_failureHandler;
    // The handler called is a local copy, which outlives a recorder destroyed during the call.
    if (handler)
        handler(errorString());
}

} // namespace quorvel
