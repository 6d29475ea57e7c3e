#include "Preferences.h"

#include "ConsoleLog.h"
#include "OwnerOnlyFiles.h"

#include <QFileInfo>

namespace quorvel {

Preferences::Preferences(const QString &filePath)
    : m_settings(filePath, QSettings::IniFormat)
{
    makeFileOwnerOnly();
}

Preferences::Preferences()
{
    makeFileOwnerOnly();
}

void Preferences::makeFileOwnerOnly() const
{
    const QString file = m_settings.fileName();
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(file).absolutePath()) || !OwnerOnlyFiles::makeFile(file))
        ConsoleLog::write(QStringLiteral("⚠️ The preferences file %1 could not be made private").arg(file));
}

bool Preferences::contains(const QString &key) const
{
    return m_settings.contains(key);
}

std::optional<QVariant> Preferences::raw(const QString &key) const
{
    if (!m_settings.contains(key))
        return std::nullopt;
    return m_settings.value(key);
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
    m_settings.setValue(key, value);
}

void Preferences::remove(const QString &key)
{
    m_settings.remove(key);
}

void Preferences::sync()
{
    m_settings.sync();
}

} // namespace quorvel
