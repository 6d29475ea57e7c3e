#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quorvel {

// The user's preferences, under the keys the application names, in an INI
// file that QSettings reads (the platform's native place, or a given file).
// Typed reads return std::nullopt when the key is absent (or holds
// something that is not of the asked type), so "absent" and a stored value
// are never confused.
//
// The file is read once; each change is kept in memory at once and the file
// is then written whole through WholeFileWriter, in the INI form QSettings
// reads. QSettings does not write it: on a full disk its save replaces the
// file by a short one and reports success. A save that fails (a full disk)
// is logged; the values stay in memory and the next change, sync() or the
// end of the object tries again, while the file keeps what it held.
//
// The file holds private text (the action items' cache: their texts and
// assignees), so it is 0600 in a 0700 folder from its first byte.
// Any thread may use it.
class Preferences
{
public:
    // Preferences in the given INI file (tests and portable use).
    explicit Preferences(const QString &filePath);
    // Preferences in the platform's native place for the current application.
    Preferences();
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    bool contains(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    // Text, numbers, Booleans and bytes keep their type; anything else is
    // kept as its text.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes what is not yet in the file; false (logged) when it could not be.
    bool sync();

private:
    void load();
    bool saveLocked();
    std::optional<QVariant> raw(const QString &key) const;

    QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_unsaved = false;
};

} // namespace quorvel
