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
    std::optional<QVariant> raw(const QString &key) const;

    mutable QSettings m_settings;
};

} // namespace quorvel
