/*
 * Gathers each provider's key and URL from the file, the secret store and the environment, and
 * keeps the outcome per provider. An entry is either a checked endpoint or the text of what is
 * wrong, and a provider without values has no entry. Bad values therefore do not stop the reading
 * of the others; endpoint() turns the text or the missing entry into an exception when the
 * provider is used.
 */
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

// Key and URL are overridden separately, and an empty variable counts as unset, so it cannot blank
// out a value from the file or the store.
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
    const OwnerOnlyIniFile::Sections sections = OwnerOnlyIniFile(configFilePath).read();
    for (ProviderId provider : allProviders) {
        const QString name = providerName(provider);
        // Sections are looked up in lower case, so OpenAI is found under openai.
        const QHash<QString, QString> entries = sections.value(name.toLower());
        RawValues values{entries.value(QStringLiteral("key")), entries.value(QStringLiteral("url"))};
        // The store supplies only the key; the URL still comes from the file or the environment,
        // so one provider's values may have different sources.
        if (const std::optional<QString> stored = secrets ? secrets->value(name) : std::nullopt)
            values.key = *stored;
        overrideFromEnvironment(values, provider, environment);
        // With both values empty no entry is made, so endpoint() reports the provider as not
        // configured. Calling set() would report it as partly configured instead.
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
    // A key without a URL, for example, names the service URL as missing; when both are empty, the
    // key is named.
    if (key.isEmpty() || serviceUrl.isEmpty()) {
        // Replaces an earlier entry of either kind, so a valid endpoint does not survive a later
        // incomplete set(). Indexing with [] would not compile, as ProviderEndpoint has no default
        // constructor.
        m_entries.insert_or_assign(
            provider,
            QStringLiteral("The %1 service is only partly configured: its %2 is missing. Enter it in Settings > "
                           "Models.")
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

bool ProviderSettings::isConfigured(ProviderId provider) const
{
    const auto entry = m_entries.find(provider);
    return entry != m_entries.end() && std::holds_alternative<ProviderEndpoint>(entry->second);
}

// The user sets services up in the settings window; the file and the
// environment variables are for administrators and are described in the
// documentation, not in a message.
QString ProviderSettings::missingText(ProviderId provider)
{
    return QStringLiteral("No service is configured for %1: this model is served by %1, and no %1 key is set. "
                          "Enter the address and key of %1 in Settings > Models.")
        .arg(providerName(provider));
}

} // namespace quorvel
