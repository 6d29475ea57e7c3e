#pragma once

#include <QHash>
#include <QString>

namespace quorvel {

// A small INI file only its owner may read: "[Section]" lines and
// "name = value" lines, "#" and ";" comments. Section and entry names are
// case-insensitive (kept lower-case); values are taken as they stand
// (QSettings would turn a value holding a comma into a list and unescape
// backslashes, which can change a key).
class OwnerOnlyIniFile
{
public:
    using Sections = QHash<QString, QHash<QString, QString>>;

    explicit OwnerOnlyIniFile(QString path);

    const QString &path() const { return m_path; }
    // Every section's entries; empty when the file is missing or unreadable,
    // or when anything but a regular file or the user's own link to one
    // (OwnerOnlyFiles::placeOf) stands at its place.
    Sections read() const;
    // Sets (or, with an empty value, removes) one entry, keeping every other
    // line, and writes the file whole (see WholeFileWriter): 0600 in a 0700
    // folder from its first byte, whatever the umask. Throws AppError (domain
    // "FileSystem") when it cannot be written, or a link to anything but a
    // file of the user's stands at its place; the file is then as it was.
    // The user's own link is written through and stays.
    void setValue(const QString &section, const QString &name, const QString &value) const;

private:
    QString m_path;
};

} // namespace quorvel
