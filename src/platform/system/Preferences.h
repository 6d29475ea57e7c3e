#pragma once

#include <QMutex>
#include <QObject>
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
// end of the object tries again, while the file keeps what it held; until a
// save succeeds, saveFailure() says why, so the settings window can say a
// change was not kept.
//
// The file holds private text (the action items' cache: their texts and
// assignees), so it is 0600 in a 0700 folder from its first byte. The
// user's own link at its place (OwnerOnlyFiles::placeOf) is read and written
// through and stays a link. A link to anything else is never read nor
// replaced: the values live in memory only and every save fails naming it,
// so the file it stands for (the sync folder's pending deletions, the user's
// settings) is never overwritten by a file that lacks them.
// Any thread may use it.
class Preferences : public QObject
{
    Q_OBJECT
public:
    // Preferences in the given INI file (tests and portable use).
    explicit Preferences(const QString &filePath);
    // Preferences in the platform's native place for the current application.
    Preferences();
    ~Preferences();
    Q_DISABLE_COPY_MOVE(Preferences)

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
    // Why the last save failed (the system's reason, "No space left on
    // device", or the refused link); none once a save succeeded.
    std::optional<QString> saveFailure() const;

signals:
    // saveFailure() changed; emitted on the thread that saved, never with
    // the preferences' lock held.
    void saveFailureChanged();

private:
    void load();
    bool saveLocked();
    void announceSaveOutcome();
    std::optional<QVariant> raw(const QString &key) const;

    QString m_filePath;
    // Why the file at m_filePath is neither read nor written, when it is not.
    std::optional<QString> m_refusedLink;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_unsaved = false;
    std::optional<QString> m_saveFailure;
    bool m_saveFailureChanged = false;
};

} // namespace quorvel
