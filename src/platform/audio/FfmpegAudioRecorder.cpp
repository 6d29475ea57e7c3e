#include "FfmpegAudioRecorder.h"

#include "AacEncoderThread.h"
#include "AacFileWriter.h"
#include "PcmCaptureSink.h"

#include "platform/system/AppError.h"

#include <QAudioSource>
#include <QMediaDevices>

#include <limits>

namespace quorvel {

namespace {

const QString errorDomain = QStringLiteral("AudioRecorder");

void checkSettings(const RecordingSettings &settings)
{
    if (settings.formatId != RecordingSettings::aacFormatId)
        throw AppError(errorDomain, -1, QStringLiteral("Only AAC recordings are supported"));
    if (settings.sampleRate < 8000 || settings.sampleRate > 96000 || settings.numberOfChannels < 1
        || settings.numberOfChannels > 2 || settings.encoderBitRate <= 0)
        throw AppError(errorDomain, -1, QStringLiteral("Unsupported recording settings"));
    // Captured audio is read as native (little-endian) signed 16-bit samples.
    if (settings.linearPcmBitDepth != 16 || settings.linearPcmIsFloat || settings.linearPcmIsBigEndian)
        throw AppError(errorDomain, -1, QStringLiteral("Unsupported sample format for recording"));
}

} // namespace

FfmpegAudioRecorder::FfmpegAudioRecorder(const QString &filePath, const RecordingSettings &settings)
    : m_filePath(filePath)
{
    checkSettings(settings);
    m_format.setSampleRate(int(settings.sampleRate));
    m_format.setChannelCount(settings.numberOfChannels);
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_encoder = std::make_unique<AacEncoderThread>(std::make_unique<AacFileWriter>(
        filePath, m_format.sampleRate(), m_format.channelCount(), settings.encoderBitRate));
    m_sink = std::make_unique<PcmCaptureSink>(m_format.bytesPerFrame(),
                                              [this](QByteArray block) { takeBlock(std::move(block)); });
}

FfmpegAudioRecorder::~FfmpegAudioRecorder()
{
    stop();
}

std::unique_ptr<AudioRecorder> FfmpegAudioRecorder::create(const QString &filePath, const RecordingSettings &settings)
{
    return std::make_unique<FfmpegAudioRecorder>(filePath, settings);
}

bool FfmpegAudioRecorder::record()
{
    switch (m_state) {
    case State::Recording:
        return true;
    case State::Paused:
        m_source->resume();
        m_state = State::Recording;
        return true;
    case State::Stopped:
        m_error = QStringLiteral("The recording has already ended");
        return false;
    case State::Ready:
        break;
    }
    if (!startCapture())
        return false;
    m_state = State::Recording;
    return true;
}

bool FfmpegAudioRecorder::startCapture()
{
    const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
    if (microphone.isNull()) {
        m_error = QStringLiteral("No microphone was found");
        return false;
    }
    m_source = std::make_unique<QAudioSource>(microphone, m_format);
    m_encoder->start();
    m_sink->open(QIODevice::WriteOnly);
    m_source->start(m_sink.get());
    if (m_source->error() != QAudio::NoError) {
        m_error = QStringLiteral("The microphone \"%1\" could not be opened").arg(microphone.description());
        m_source->stop();
        m_source.reset();
        m_sink->close();
        return false;
    }
    return true;
}

void FfmpegAudioRecorder::pause()
{
    if (m_state != State::Recording)
        return;
    m_source->suspend();
    m_state = State::Paused;
}

void FfmpegAudioRecorder::stop()
{
    if (m_state == State::Stopped)
        return;
    m_state = State::Stopped;
    // A QAudioSource destroyed while running aborts inside libpulse.
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    m_sink->close();
    m_encoder->finish();
}

void FfmpegAudioRecorder::updateMeters()
{
    m_meter.refresh();
}

float FfmpegAudioRecorder::averagePower(int channel) const
{
    // Only the first channel is measured.
    return channel == 0 ? m_meter.averagePower() : -std::numeric_limits<float>::infinity();
}

qint64 FfmpegAudioRecorder::completeFileSize() const
{
    return m_encoder->completeBytes();
}

QString FfmpegAudioRecorder::errorString() const
{
    const QString encoderError = m_encoder->error();
    return encoderError.isEmpty() ? m_error : encoderError;
}

void FfmpegAudioRecorder::takeBlock(QByteArray wholeFrames)
{
    if (m_state != State::Recording)
        return; // audio still in flight when the pause began
    if (m_meteringEnabled)
        m_meter.add(reinterpret_cast<const qint16 *>(wholeFrames.constData()),
                    wholeFrames.size() / m_format.bytesPerFrame(), m_format.channelCount());
    m_encoder->push(std::move(wholeFrames));
}

} // namespace quorvel
