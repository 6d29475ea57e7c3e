/*
 * Pulls float samples from the decoder block by block, converts them to 16-bit and feeds the AAC
 * writer until the input or the chosen range ends. create() yields a session for a rate in the
 * table, and run() wraps encode(), turning an AppError into a status and a stored message. The
 * decoder and the writer are locals of encode(), so both are destroyed before run() removes an
 * unfinished output.
 */
#include "AudioExportSession.h"

#include "AacFileWriter.h"
#include "AudioDecoder.h"
#include "AudioTrackInfo.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {

namespace {

constexpr qsizetype blockFrames = 8192;
// The sampling rates the AAC standard defines.
constexpr int aacSampleRates[] = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                  32000, 44100, 48000, 64000, 88200, 96000};

qint16 toPcm16(float sample)
{
    // Clamping comes first because resampled audio can overshoot full scale, which would not fit
    // 16 bits: 1.2 becomes 32767 and -1.0 becomes -32767.
    return qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

std::unique_ptr<AudioExportSession> AudioExportSession::create(QString inputPath, QString outputPath, double sampleRate)
{
    // The comparison is exact, so 44100.0 matches and 44100.5 does not; the session then keeps the
    // table's integer.
    const auto *rate = std::find(std::begin(aacSampleRates), std::end(aacSampleRates), sampleRate);
    if (rate == std::end(aacSampleRates))
        return nullptr;
    return std::unique_ptr<AudioExportSession>(
        new AudioExportSession(std::move(inputPath), std::move(outputPath), *rate));
}

AudioExportSession::AudioExportSession(QString inputPath, QString outputPath, int sampleRate)
    : m_inputPath(std::move(inputPath))
    , m_outputPath(std::move(outputPath))
    , m_sampleRate(sampleRate)
{
}

QString AudioExportSession::presetName() const
{
    return QStringLiteral("AAC-LC %1 Hz, %2 bit/s per channel").arg(m_sampleRate).arg(m_bitRatePerChannel);
}

QStringList AudioExportSession::supportedFileTypes() const
{
    return {QStringLiteral("m4a")};
}

void AudioExportSession::setTimeRange(double start, double length)
{
    m_timeRange = std::make_pair(start, length);
}

AudioExportSession::Status AudioExportSession::run(std::stop_token stop)
{
    Status status = Status::Failed;
    try {
        status = encode(stop);
    } catch (const AppError &error) {
        m_error = error.description();
    }
    if (status != Status::Completed)
        QFile::remove(m_outputPath);
    return status;
}

AudioExportSession::Status AudioExportSession::encode(const std::stop_token &stop)
{
    const std::optional<AudioTrackInfo> track = AudioTrackInfo::read(m_inputPath);
    if (!track)
        throw AppError(errorDomain::audioExportSession, -1,
                       QStringLiteral("No audio track in %1").arg(QFileInfo(m_inputPath).fileName()));
    const int channels = std::clamp(track->channels, 1, 2);
    AudioDecoder decoder(m_inputPath, m_sampleRate, channels);
    AacFileWriter writer(m_outputPath, m_sampleRate, channels, m_bitRatePerChannel * channels);

    // Frames still to export; negative means up to the end of the audio.
    qsizetype framesLeft = -1;
    if (m_timeRange) {
        const auto [start, length] = *m_timeRange;
        if (!std::isfinite(start) || !std::isfinite(length))
            throw AppError(errorDomain::audioExportSession, -1, QStringLiteral("The time range is not a number"));
        decoder.seek(start);
        // Rounds to whole frames: 1.5 s at 16000 Hz is 24000. A negative length counts as zero and
        // so still completes, with no audio written.
        framesLeft = qsizetype(std::llround(std::max(0.0, length) * m_sampleRate));
    }

    std::vector<float> decoded;
    std::vector<qint16> pcm;
    while (!stop.stop_requested()) {
        decoded.clear();
        // A range of 20000 frames is read as 8192, 8192 and 3616; the next pass wants 0 and ends
        // the loop without reading.
        const qsizetype wanted = framesLeft < 0 ? blockFrames : std::min(blockFrames, framesLeft);
        const qsizetype frames = wanted == 0 ? 0 : decoder.read(decoded, wanted);
        // The test keeps the -1 of an unlimited export from being counted down.
        if (framesLeft > 0)
            framesLeft -= frames;
        // Reached at the end of the audio or of the range. A cancelled export skips finish(),
        // since run() deletes its file.
        if (frames == 0) {
            writer.finish();
            return Status::Completed;
        }
        pcm.resize(decoded.size());
        std::transform(decoded.begin(), decoded.end(), pcm.begin(), toPcm16);
        // The writer takes frames, not samples: a stereo block holds twice as many values.
        writer.write(pcm.data(), frames);
    }
    return Status::Cancelled;
}

} // namespace quorvel
