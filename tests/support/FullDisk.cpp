/*
 * Mounts a tiny tmpfs over a temporary folder, fills it on demand and unmounts it on destruction,
 * with two helpers to inspect what files remain. Fixture files have to be put in place before the
 * disk is filled, since a failed put ends the program.
 */
#include "FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace quorvel::test {

namespace {

// Room for a few small files; filled in a handful of writes.
constexpr const char *mountOptions = "size=128k,mode=0755";

} // namespace

FullDisk::FullDisk()
{
    const QByteArray folder = QFile::encodeName(m_folder.path());
    m_mounted =
        m_folder.isValid() && ::mount("tmpfs", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, mountOptions) == 0;
    if (!m_mounted)
        m_refusal = QString::fromLocal8Bit(std::strerror(errno));
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

void FullDisk::put(const QString &name, const QByteArray &bytes) const
{
    const QString filePath = QDir(path()).filePath(name);
    QDir().mkpath(QFileInfo(filePath).path());
    QFile file(filePath);
    // The flush matters: QFile buffers writes, so lack of space may show only then.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("The full disk's fixture file %s could not be written", qPrintable(name));
}

void FullDisk::fill() const
{
    const int descriptor =
        ::open(QFile::encodeName(path() + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray block(4096, 'f');
    // Whole blocks take most of the room quickly; the single bytes after them use up any remainder
    // smaller than a block.
    while (::write(descriptor, block.constData(), size_t(block.size())) > 0) { }
    while (::write(descriptor, block.constData(), 1) == 1) { }
    ::close(descriptor);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList namesIn(const QString &folder)
{
    // The System flag adds entries such as FIFOs and broken links, which would otherwise be left
    // out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace quorvel::test
