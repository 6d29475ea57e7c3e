#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvel {

class OpenFolder;

// Which file of the sync folder is one recording's copy: the name it was
// given there, with the size and SHA-256 hash of its bytes. Names alone
// identify nothing there: imported files keep their names, so another
// computer's "Lecture.wav" is common, and a clash puts this computer's copy
// under "Lecture 2.wav". A deletion or a replacement acts only on a file
// that still holds these bytes.
struct MirrorCopy
{
    QString name;
    qint64 size = -1;
    QByteArray sha256;

    bool operator==(const MirrorCopy &) const = default;

    // The regular file `name` of `folder` as a copy; none when it is not
    // one or cannot be read. Blocking, never through a link.
    static std::optional<MirrorCopy> of(const OpenFolder &folder, const QString &name);
    // Whether `folder`'s `name` is this copy still (its size and bytes).
    bool isIn(const OpenFolder &folder) const;

    QJsonObject toJson() const;
    // None for anything that is not a whole record.
    static std::optional<MirrorCopy> fromJson(const QJsonObject &json);
};

// The copies of this computer's recordings, by the recording's file name here.
using MirrorCopyMap = QHash<QString, MirrorCopy>;

// The copy `copies` records for the recording `fileName`, if any.
std::optional<MirrorCopy> recordedCopy(const MirrorCopyMap &copies, const QString &fileName);

} // namespace quorvel
