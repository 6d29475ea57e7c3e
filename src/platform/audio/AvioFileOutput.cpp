#include "AvioFileOutput.h"

#include "FfmpegErrorText.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr int bufferSize = 32 * 1024;

} // namespace

AvioFileOutput::AvioFileOutput(const QString &path, qint64 sizeLimit)
    : m_name(QFileInfo(path).fileName())
    , m_sizeLimit(sizeLimit)
{
    // What a meeting's recording says is for its owner's eyes only.
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_descriptor < 0)
        throw AppError(errorDomain::audioRecorder, -1,
                       QStringLiteral("Cannot create %1: %2").arg(m_name, ffmpegErrorText(AVERROR(errno))));
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    m_context = buffer ? avio_alloc_context(buffer, bufferSize, 1, this, nullptr, &writePacket, &seek) : nullptr;
    if (!m_context) {
        av_free(buffer);
        ::close(m_descriptor);
        QFile::remove(path);
        throw AppError(errorDomain::audioRecorder, -1,
                       QStringLiteral("Cannot create %1: %2").arg(m_name, ffmpegErrorText(AVERROR(ENOMEM))));
    }
    // The MP4 muxer goes back to fill in box sizes; the file can take that.
    m_context->seekable = AVIO_SEEKABLE_NORMAL;
}

AvioFileOutput::~AvioFileOutput()
{
    if (m_context) {
        av_freep(&m_context->buffer);
        avio_context_free(&m_context);
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void AvioFileOutput::close()
{
    if (m_descriptor < 0)
        return;
    avio_flush(m_context);
    // The file stays open after a failed write, for abandonAfter() to cut.
    if (m_context->error < 0)
        throw AppError(errorDomain::audioRecorder, -1,
                       QStringLiteral("Cannot write %1: %2").arg(m_name, ffmpegErrorText(m_context->error)));
    const int closed = ::close(m_descriptor);
    m_descriptor = -1;
    if (closed != 0)
        throw AppError(errorDomain::audioRecorder, -1,
                       QStringLiteral("Cannot write %1: %2").arg(m_name, ffmpegErrorText(AVERROR(errno))));
}

void AvioFileOutput::abandonAfter(qint64 length)
{
    if (m_descriptor < 0)
        return;
    // A sticky error: what the context still buffers belongs to the dropped
    // part and never reaches the file.
    if (m_context->error == 0)
        m_context->error = AVERROR(ECANCELED);
    // When the cut fails the tail stays, and a reader stops at its first
    // incomplete part.
    [[maybe_unused]] const int cut = ::ftruncate(m_descriptor, off_t(length));
    ::close(m_descriptor);
    m_descriptor = -1;
}

int AvioFileOutput::writePacket(void *opaque, uint8_t *data, int size)
{
    auto *self = static_cast<AvioFileOutput *>(opaque);
    // What fits under the limit is written, and then the disk is full, as a
    // real one behaves.
    const qint64 room = std::max<qint64>(0, self->m_sizeLimit - self->m_position);
    qint64 remaining = std::min<qint64>(size, room);
    while (remaining > 0) {
        const ssize_t written = ::write(self->m_descriptor, data, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        data += written;
        remaining -= written;
        self->m_position += written;
    }
    return size <= room ? size : AVERROR(ENOSPC);
}

int64_t AvioFileOutput::seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<AvioFileOutput *>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status = {};
        return ::fstat(self->m_descriptor, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(self->m_descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
    if (position < 0)
        return AVERROR(errno);
    self->m_position = position;
    return position;
}

} // namespace quorvel
