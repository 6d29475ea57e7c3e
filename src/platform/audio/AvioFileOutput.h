#pragma once

#include <QString>

#include <limits>

struct AVIOContext;

namespace quorvel {

// The file an FFmpeg muxer writes into, through write and seek calls of our
// own on a file descriptor. A write the system refuses fails the muxer at once
// with the system's reason (its error is sticky: nothing is written after it),
// and the file can be cut back to a length known to hold a complete file.
// A size limit makes every write past it fail as on a full disk, which is how
// tests play one. Not thread-safe: one thread at a time.
class AvioFileOutput
{
public:
    static constexpr qint64 noSizeLimit = std::numeric_limits<qint64>::max();

    // Creates `path`, replacing a file there, readable and writable by its
    // owner only. Throws AppError (domain "AudioRecorder") when it cannot.
    AvioFileOutput(const QString &path, qint64 sizeLimit = noSizeLimit);
    ~AvioFileOutput();
    AvioFileOutput(const AvioFileOutput &) = delete;
    AvioFileOutput &operator=(const AvioFileOutput &) = delete;

    // The context to hand to the muxer; owned by this output.
    AVIOContext *context() const { return m_context; }

    // Writes out what the context buffers and closes the file. Throws
    // AppError when a write or the close failed. Further calls do nothing.
    void close();

    // Drops what the context buffers, cuts the file to `length` bytes and
    // closes it; for a file whose tail is a part that will never be complete.
    // Never throws: a file that cannot be cut keeps its tail.
    void abandonAfter(qint64 length);

private:
    static int writePacket(void *opaque, uint8_t *data, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    QString m_name;
    int m_descriptor = -1;
    qint64 m_position = 0;
    qint64 m_sizeLimit;
    AVIOContext *m_context = nullptr;
};

} // namespace quorvel
