/*
 * Reads and edits a small INI file by whole lines. Reading and editing both start from the same
 * list of raw lines, which is empty when the file cannot be opened. read() folds that list into a
 * map, while setValue() changes it in place and writes it back whole, which is how comments and
 * unknown lines survive an edit. Only the path is kept between calls, so each call works from what
 * is on disk at that moment.
 */
#include "OwnerOnlyIniFile.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/OwnerOnlyFiles.h"
#include "platform/system/WholeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <unistd.h>

namespace quorvel {

namespace {

// The user's own link at the file's place is read through; a link to
// anything else is not read (said in the log), and never replaced by a write.
QStringList readLines(const QString &path)
{
    QString place;
    try {
        place = OwnerOnlyFiles::placeOf(path);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
        return {};
    }
    const int descriptor = OwnerOnlyFiles::openToRead(place);
    QFile file;
    if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        // After a successful open the QFile closes the descriptor itself; when the open fails it
        // is still ours to close.
        if (descriptor >= 0)
            ::close(descriptor);
        return {};
    }
    QStringList lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return lines;
}

std::optional<QString> sectionOf(const QString &trimmed)
{
    // "[ Models ]" gives "models". "[]" gives an empty name, which still ends the section before
    // it.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
    return std::nullopt;
}

bool isComment(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'));
}

AppError writeError(const QString &path, const QString &reason)
{
    return AppError(QStringLiteral("FileSystem"), -1, QStringLiteral("%1 could not be written: %2").arg(path, reason));
}

} // namespace

OwnerOnlyIniFile::OwnerOnlyIniFile(QString path)
    : m_path(std::move(path))
{
}

OwnerOnlyIniFile::Sections OwnerOnlyIniFile::read() const
{
    Sections sections;
    QString section;
    for (const QString &line : readLines(m_path)) {
        const QString trimmed = line.trimmed();
        if (isComment(trimmed))
            continue;
        if (const std::optional<QString> name = sectionOf(trimmed)) {
            section = *name;
            continue;
        }
        // Only the first "=" splits, so "key = a=b" gives the value "a=b". Entries ahead of any
        // named section are skipped.
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0 || section.isEmpty())
            continue;
        // A name that comes twice in a section keeps its last value.
        sections[section].insert(trimmed.left(equals).trimmed().toLower(), trimmed.mid(equals + 1).trimmed());
    }
    return sections;
}

void OwnerOnlyIniFile::setValue(const QString &section, const QString &name, const QString &value) const
{
    const QString wantedSection = section.toLower();
    const QString wantedName = name.toLower();
    const QString entry = wantedName + QStringLiteral(" = ") + value;
    QStringList lines = readLines(m_path);
    QString current;
    qsizetype sectionEnd = -1; // where a missing entry goes
    bool written = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString trimmed = lines[index].trimmed();
        if (const std::optional<QString> found = sectionOf(trimmed)) {
            current = *found;
            if (current == wantedSection)
                sectionEnd = index + 1;
            continue;
        }
        if (current != wantedSection || isComment(trimmed))
            continue;
        // Blank lines and comments do not move this mark, so a new entry lands right after the
        // section's last entry. With "[a]", "x = 1", an empty line and "[b]", it is 2: ahead of
        // the empty line.
        sectionEnd = index + 1;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0 || trimmed.left(equals).trimmed().toLower() != wantedName)
            continue;
        if (value.isEmpty()) {
            // Stepping back makes the loop's ++index land on the line that moved up. The loop goes
            // on after a match, so repeated entries are changed or removed too.
            lines.removeAt(index--);
            --sectionEnd;
        } else {
            lines[index] = entry;
        }
        written = true;
    }
    // Removing an entry that is not there adds nothing.
    if (!written && !value.isEmpty()) {
        if (sectionEnd < 0) {
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            sectionEnd = lines.size();
        }
        lines.insert(sectionEnd, entry);
    }
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(m_path).absolutePath()))
        throw writeError(m_path, QStringLiteral("its folder cannot be made"));
    // readLines() turns a refused link into an empty list, but here placeOf() may throw out of
    // setValue(), before anything is written from that list.
    WholeFileWriter::writeFile(OwnerOnlyFiles::placeOf(m_path),
                               (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                               WholeFileWriter::Access::ownerOnly);
}

} // namespace quorvel
