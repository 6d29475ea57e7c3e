#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace quorvel {

// The user's preferences, kept with QSettings under the keys the application
// names. Typed reads return std::nullopt when the key is absent (or holds
// something that is not of the asked type), so "absent" and a stored value
// are never confused.
//
// The file holds private text (the action items' cache: their texts and
// assignees), so it is made 0600 in a 0700 folder before QSettings writes a
// byte (see OwnerOnlyFiles); QSettings' later writes keep that mode.
class Preferences
{
public:
    // Preferences in the given INI file (tests and portable use).
    explicit Preferences(const QString &filePath);
    // Preferences in the platform's native place for the current application.
    Preferences();

    bool contains(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

private:
    void makeFileOwnerOnly() const;
    std::optional<QVariant> raw(const QString &key) const;

    mutable QSettings m_settings;
};

} // namespace quorvel
