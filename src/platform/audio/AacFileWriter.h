#pragma once

#include "AvioFileOutput.h"

#include <QString>

#include <atomic>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace quorvel {

// Encodes interleaved 16-bit PCM to AAC-LC in an .m4a file written as
// fragmented MP4: a fragment is cut and flushed to the file every half second
// of audio, so what is on disk is a decodable file at every moment, even if
// the process dies mid-recording. When encoding or writing fails, the
// writer gives up for good and cuts the file back to its last complete
// fragment, so a full disk leaves a decodable file of what came before.
// Not thread-safe: one thread at a time.
class AacFileWriter
{
public:
    static constexpr double fragmentSeconds = 0.5;

    // Creates `path` (replacing a file there) and writes the file header.
    // Throws AppError (domain "AudioRecorder") when the file or the encoder
    // cannot be set up. A write that would make the file longer than
    // `sizeLimit` bytes fails as on a full disk.
    AacFileWriter(const QString &path, int sampleRate, int channels, int bitRate,
                  qint64 sizeLimit = AvioFileOutput::noSizeLimit);
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    int channels() const { return m_channels; }

    // Encodes `frames` frames of interleaved samples. Throws AppError; after
    // a failure, or once finished, it does nothing.
    void write(const qint16 *interleaved, qsizetype frames);

    // Encodes what is buffered, writes the last fragment and the index, and
    // closes the file. Throws AppError. Further calls do nothing.
    void finish();

    // The length of the file up to the end of the last flushed fragment;
    // readable from any thread.
    qint64 completeBytes() const { return m_completeBytes.load(); }

private:
    void open(const QString &path, int bitRate, qint64 sizeLimit);
    void encodeSamples(const qint16 *interleaved, qsizetype frames);
    void encodeRest();
    void encode(const AVFrame *frame);
    void writePacket();
    void cutFragment();
    void abandon();
    void close();

    int m_sampleRate;
    int m_channels;
    std::unique_ptr<AvioFileOutput> m_output;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_frameFill = 0;  // frames already in m_frame
    qint64 m_nextPts = 0; // in samples
    qint64 m_samplesInFragment = 0;
    bool m_finished = false;
    std::atomic<qint64> m_completeBytes{0};
};

} // namespace quorvel
