/*
 * Keeps the preferences in a map filled at construction and answers reads from it. A change goes
 * into the map, marks it unsaved and tries a save under the same lock; the outcome is announced
 * after the lock is released. The unsaved mark is cleared only by a successful write, which is how
 * a later call knows there is something to retry. saveLocked expects its caller to hold the mutex;
 * load runs without it because no other thread can have the object yet.
 */
#include "Preferences.h"

#include "AppError.h"
#include "AssignIfChanged.h"
#include "ConsoleLog.h"
#include "ErrorDomains.h"
#include "IniText.h"
#include "OwnerOnlyFiles.h"
#include "WholeFileWriter.h"

#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <unistd.h>

namespace quorvel {

Preferences::Preferences(const QString &filePath)
    : m_filePath(filePath)
{
    load();
}

Preferences::Preferences()
    : m_filePath(QSettings().fileName())
{
    load();
}

Preferences::~Preferences()
{
    sync();
}

void Preferences::load()
{
    QString place;
    try {
        place = OwnerOnlyFiles::placeOf(m_filePath);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ The preferences are not read: ") + error.description());
        // Kept for the object's life: saveLocked refuses to write while it is set, even once the
        // link has been mended.
        m_refusedLink = error.description();
        return;
    }
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(m_filePath).absolutePath()) || !OwnerOnlyFiles::narrowFile(place))
        ConsoleLog::write(QStringLiteral("⚠️ The preferences file %1 could not be made private").arg(m_filePath));
    const int descriptor = OwnerOnlyFiles::openToRead(place);
    if (descriptor < 0) {
        if (errno != ENOENT)
            ConsoleLog::write(QStringLiteral("⚠️ The preferences file %1 is not read: it is not a file of its own")
                                  .arg(m_filePath));
        return;
    }
    // QSettings reads by the path: what it read counts only when the file
    // opened above, never a link put in its place, is still there.
    QVariantMap values;
    {
        const QSettings file(place, QSettings::IniFormat);
        for (const QString &key : file.allKeys())
            values.insert(key, file.value(key));
    }
    // Compare before closing: while the descriptor is open the system cannot give the file's inode
    // number to a new file, so equal device and inode numbers do mean the same file.
    const bool stayed = OwnerOnlyFiles::standsAt(descriptor, place);
    ::close(descriptor);
    if (stayed)
        m_values = std::move(values);
    else
        ConsoleLog::write(
            QStringLiteral("⚠️ The preferences file %1 is not read: it was replaced while it was read")
                .arg(m_filePath));
}

bool Preferences::saveLocked()
{
    if (!m_unsaved)
        return true;
    try {
        // Thrown inside the try so that this refusal is logged and reported like a failed write.
        if (m_refusedLink)
            throw AppError(errorDomain::fileSystem, ELOOP, *m_refusedLink);
        // The place is looked up at each save, so a link put there after load is followed or
        // refused as well.
        WholeFileWriter::writeFile(OwnerOnlyFiles::placeOf(m_filePath), iniText(m_values),
                                   WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ The preferences could not be saved: ") + error.description());
        // The file's own name means nothing to the user: the system's reason
        // does, but for a refused link, which the user has to mend.
        const bool linkRefused = m_refusedLink || error.code() == ELOOP;
        // The |= keeps a change that is not yet announced when a further save fails for the same
        // reason.
        m_saveFailureChanged |= assignIfChanged(
            m_saveFailure, std::optional(linkRefused ? error.description() : qt_error_string(error.code())));
        return false;
    }
    m_unsaved = false;
    m_saveFailureChanged |= assignIfChanged(m_saveFailure, std::optional<QString>());
    return true;
}

void Preferences::announceSaveOutcome()
{
    bool changed = false;
    {
        const QMutexLocker lock(&m_mutex);
        // Taking the flag under the lock leaves one thread to announce a change. The signal waits
        // until the lock is free because a directly connected slot may call saveFailure(), which
        // locks this non-recursive mutex.
        changed = std::exchange(m_saveFailureChanged, false);
    }
    if (changed)
        emit saveFailureChanged();
}

std::optional<QString> Preferences::saveFailure() const
{
    const QMutexLocker lock(&m_mutex);
    return m_saveFailure;
}

bool Preferences::contains(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

std::optional<QVariant> Preferences::raw(const QString &key) const
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

std::optional<bool> Preferences::boolValue(const QString &key) const
{
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // Values read back from the file are text.
    const QString text = value->toString().trimmed().toLower();
    // " TRUE " and the number 1 both give true; "yes" or 2 matches neither test and gives nullopt.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::integerValue(const QString &key) const
{
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 number = value->toLongLong(&ok);
    // The text "12" gives 12; "12a" clears ok and gives nullopt, not a 0 that would look stored.
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString &key) const
{
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double number = value->toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString &key) const
{
    const auto value = raw(key);
    if (!value || !value->canConvert<QString>())
        return std::nullopt;
    return value->toString();
}

std::optional<QByteArray> Preferences::dataValue(const QString &key) const
{
    const auto value = raw(key);
    if (!value)
        return std::nullopt;
    return value->toByteArray();
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_values.constFind(key);
        // The types are compared too because QVariant can hold an integer 1 equal to a double 1.0.
        // With an earlier save still pending, even an unchanged value goes on to saveLocked and so
        // retries it.
        if (found != m_values.cend() && *found == value && found->typeId() == value.typeId() && !m_unsaved)
            return;
        m_values.insert(key, value);
        m_unsaved = true;
        saveLocked();
    }
    announceSaveOutcome();
}

void Preferences::remove(const QString &key)
{
    {
        const QMutexLocker lock(&m_mutex);
        // As QSettings: a key also names the group of the keys under it.
        const QString group = key + u'/';
        bool removed = m_values.remove(key) > 0;
        for (auto entry = m_values.begin(); entry != m_values.end();) {
            // The slash keeps neighbours apart: removing "sync" takes "sync/folder" but leaves
            // "syncMode".
            if (entry.key().startsWith(group)) {
                entry = m_values.erase(entry);
                removed = true;
            } else {
                ++entry;
            }
        }
        // An earlier unsaved change stays pending even when nothing was removed; with neither,
        // saveLocked returns without touching the file.
        m_unsaved = m_unsaved || removed;
        saveLocked();
    }
    announceSaveOutcome();
}

bool Preferences::sync()
{
    bool saved = false;
    {
        const QMutexLocker lock(&m_mutex);
        saved = saveLocked();
    }
    announceSaveOutcome();
    return saved;
}

} // namespace quorvel

#include "moc_Preferences.cpp"
