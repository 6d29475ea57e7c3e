#include "ProviderSettings.h"

#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

namespace quorvel {

namespace {

struct RawValues
{
    QString key;
    QString url;
};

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

ProviderSettings ProviderSettings::load(const SecretStore &secrets)
{
    return read(defaultConfigFilePath(), QProcessEnvironment::systemEnvironment(), &secrets);
}

ProviderSettings ProviderSettings::read(const QString &configFilePath, const QProcessEnvironment &environment,
                                        const SecretStore *secrets)
{
    ProviderSettings settings;
    settings.m_configFilePath = configFilePath;
    const OwnerOnlyIniFile::Sections sections = OwnerOnlyIniFile(configFilePath).read();
    for (ProviderId provider : allProviders) {
        const QString name = providerName(provider);
        const QHash<QString, QString> entries = sections.value(name.toLower());
        RawValues values{entries.value(QStringLiteral("key")), entries.value(QStringLiteral("url"))};
        if (const std::optional<QString> stored = secrets ? secrets->value(name) : std::nullopt)
            values.key = *stored;
        overrideFromEnvironment(values, provider, environment);
        if (!values.key.isEmpty() || !values.url.isEmpty())
            settings.set(provider, values.key, values.url);
    }
    return settings;
}

QString ProviderSettings::defaultConfigFilePath()
{
    return SecretStore::defaultFile();
}

void ProviderSettings::set(ProviderId provider, const QString &key, const QString &serviceUrl)
{
    const QString name = providerName(provider);
    if (key.isEmpty())
        m_keyed.erase(provider);
    else
        m_keyed.insert(provider);
    if (key.isEmpty() || serviceUrl.isEmpty()) {
        m_entries.insert_or_assign(
            provider,
            QStringLiteral("The %1 service is only partly configured: its %2 is "
                           "missing.")
                .arg(name, key.isEmpty() ? QStringLiteral("key") : QStringLiteral("service URL")));
        return;
    }
    m_entries.insert_or_assign(provider, ProviderEndpoint::fromSettings(provider, key, serviceUrl));
}

ProviderEndpoint ProviderSettings::endpoint(ProviderId provider) const
{
    const auto entry = m_entries.find(provider);
    if (entry == m_entries.end())
        throw AppError(errorDomain::providerSettings, -1, missingText(provider));
    if (const auto *problem = std::get_if<QString>(&entry->second))
        throw AppError(errorDomain::providerSettings, -1, *problem);
    return std::get<ProviderEndpoint>(entry->second);
}

QString ProviderSettings::missingText(ProviderId provider) const
{
    const QString file = m_configFilePath.isEmpty() ? defaultConfigFilePath() : m_configFilePath;
    return QStringLiteral("No service is configured for %1: enter its address and key in Settings > Models (kept "
                          "in the [%1] section of %2), or set the environment variables QUORVEL_%3_KEY and "
                          "QUORVEL_%3_URL.")
        .arg(providerName(provider), file, providerEnvironmentStem(provider));
}

} // namespace quorvel
