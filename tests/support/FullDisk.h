#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::test {

// A small file system of its own (tmpfs), mounted on a temporary folder
// while it lives, that a test fills to the last byte: writes then fail as
// on a full disk (ENOSPC), file by file as the kernel sees it. Mounting
// needs root (CI and the developers' machines run as root); where it is
// refused, `refusal()` says why and the test skips.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &refusal() const { return m_refusal; }
    QString path() const { return m_folder.path(); }
    // Writes `bytes` to the file `name` under the disk's folder (made when missing).
    void put(const QString &name, const QByteArray &bytes) const;
    // Takes every byte left with a file of its own.
    void fill() const;

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_refusal;
};

// The bytes of a file; empty when it is missing.
QByteArray bytesOf(const QString &path);
// The names in a folder, hidden ones included.
QStringList namesIn(const QString &folder);

} // namespace quorvel::test

// Skips the test where no small file system could be mounted.
#define QUORVEL_REQUIRE_FULL_DISK(disk)                                                                                \
    if (!(disk).mounted())                                                                                             \
    GTEST_SKIP() << "no small file system could be mounted: " << (disk).refusal().toStdString()
