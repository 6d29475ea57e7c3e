#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace quorvel {

// Re-encodes an audio file into AAC-LC in an .m4a file at a chosen sample
// rate, with a bit rate that suits speech, keeping its channels (at most two),
// its pitch and its length: FFmpeg decodes and resamples (AudioDecoder) and
// AacFileWriter encodes. A time range limits the export to one piece of the
// input, cut at exact sample positions. An export that fails or is cancelled
// removes what it wrote, so no partial file is left at the output.
class AudioExportSession
{
public:
    enum class Status { Completed, Failed, Cancelled };

    static constexpr int speechBitRatePerChannel = 32000;

    // None when no export can be made at `sampleRate` (not a rate AAC
    // defines, such as 16,000 or 44,100 Hz).
    static std::unique_ptr<AudioExportSession> create(QString inputPath, QString outputPath, double sampleRate);

    QString presetName() const;
    QStringList supportedFileTypes() const;

    // Exports only `length` seconds from `start` (both clamped to the audio)
    // instead of the whole file; call before run().
    void setTimeRange(double start, double length);

    // Encodes at `bitRate` bit/s per channel instead of the speech rate;
    // call before run().
    void setBitRatePerChannel(int bitRate) { m_bitRatePerChannel = bitRate; }

    // Runs the whole export on the calling thread; a stop request is honoured
    // between blocks of audio.
    Status run(std::stop_token stop = {});
    // Why the export failed; empty when it did not.
    const QString &error() const { return m_error; }

private:
    AudioExportSession(QString inputPath, QString outputPath, int sampleRate);
    Status encode(const std::stop_token &stop);

    QString m_inputPath;
    QString m_outputPath;
    int m_sampleRate;
    int m_bitRatePerChannel = speechBitRatePerChannel;
    std::optional<std::pair<double, double>> m_timeRange; // start and length in seconds
    QString m_error;
};

} // namespace quorvel
