#include "ProviderSettings.h"

#include "platform/system/AppError.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTextStream>

namespace quorvel {

namespace {

struct RawValues
{
    QString key;
    QString url;
};

// A deliberately small INI reader: "[Section]" lines and "name = value"
// lines, "#" and ";" comments. (QSettings would turn a value holding a comma
// into a list and unescape backslashes, which can change a key.)
QHash<QString, RawValues> readConfigFile(const QString &path)
{
    QHash<QString, RawValues> sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QTextStream stream(&file);
    QString section;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || section.isEmpty())
            continue;
        const QString name = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        if (name == QLatin1String("key"))
            sections[section].key = value;
        else if (name == QLatin1String("url"))
            sections[section].url = value;
    }
    return sections;
}

void overrideFromEnvironment(RawValues &values, ProviderId provider, const QProcessEnvironment &environment)
{
    const QString stem = QStringLiteral("QUORVEL_") + providerEnvironmentStem(provider);
    const QString key = environment.value(stem + QStringLiteral("_KEY"));
    const QString url = environment.value(stem + QStringLiteral("_URL"));
    if (!key.isEmpty())
        values.key = key;
    if (!url.isEmpty())
        values.url = url;
}

} // namespace

ProviderSettings ProviderSettings::load()
{
    return read(defaultConfigFilePath(), QProcessEnvironment::systemEnvironment());
}

ProviderSettings ProviderSettings::read(const QString &configFilePath, const QProcessEnvironment &environment)
{
    ProviderSettings settings;
    settings.m_configFilePath = configFilePath;
    const QHash<QString, RawValues> sections = readConfigFile(configFilePath);
    for (ProviderId provider : allProviders) {
        RawValues values = sections.value(providerName(provider).toLower());
        overrideFromEnvironment(values, provider, environment);
        if (!values.key.isEmpty() || !values.url.isEmpty())
            settings.set(provider, values.key, values.url);
    }
    return settings;
}

QString ProviderSettings::defaultConfigFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/quorvel/providers.conf");
}

void ProviderSettings::set(ProviderId provider, const QString &key, const QString &serviceUrl)
{
    const QString name = providerName(provider);
    if (key.isEmpty() || serviceUrl.isEmpty()) {
        m_entries.insert_or_assign(provider, QStringLiteral("The %1 service is only partly configured: its %2 is "
                                                            "missing.")
                                                 .arg(name, key.isEmpty() ? QStringLiteral("key")
                                                                          : QStringLiteral("service URL")));
        return;
    }
    m_entries.insert_or_assign(provider, ProviderEndpoint::fromSettings(provider, key, serviceUrl));
}

ProviderEndpoint ProviderSettings::endpoint(ProviderId provider) const
{
    const auto entry = m_entries.find(provider);
    if (entry == m_entries.end())
        throw AppError(QStringLiteral("ProviderSettings"), -1, missingText(provider));
    if (const auto *problem = std::get_if<QString>(&entry->second))
        throw AppError(QStringLiteral("ProviderSettings"), -1, *problem);
    return std::get<ProviderEndpoint>(entry->second);
}

QString ProviderSettings::missingText(ProviderId provider) const
{
    const QString file = m_configFilePath.isEmpty() ? defaultConfigFilePath() : m_configFilePath;
    return QStringLiteral("No service is configured for %1: set key and url in the [%1] section of %2, or the "
                          "environment variables QUORVEL_%3_KEY and QUORVEL_%3_URL.")
        .arg(providerName(provider), file, providerEnvironmentStem(provider));
}

} // namespace quorvel
