#pragma once

#include "ProviderEndpoint.h"

#include <QProcessEnvironment>
#include <QString>

#include <map>
#include <variant>

namespace quorvel {

class SecretStore;

// The five providers' partial keys and service URLs. They come from the INI
// file `$XDG_CONFIG_HOME/quorvel/providers.conf` (one section per provider,
// named as providerName() gives, with `key` and `url` entries), keys also
// from the secret store (SecretStore, under the provider's name), which
// takes precedence over the file, and from the environment variables
// QUORVEL_<PROVIDER>_KEY and QUORVEL_<PROVIDER>_URL, which take precedence
// over both. Nothing is configured by default. Values are
// checked when read; a provider whose values are missing or malformed
// reports that on use, naming the provider.
class ProviderSettings
{
public:
    // Nothing configured.
    ProviderSettings() = default;

    // The settings of this user: the default file, `secrets` and the process environment.
    static ProviderSettings load(const SecretStore &secrets);
    static ProviderSettings read(const QString &configFilePath, const QProcessEnvironment &environment,
                                 const SecretStore *secrets = nullptr);
    static QString defaultConfigFilePath();

    // Sets one provider's values as if they had been read (tools and tests).
    void set(ProviderId provider, const QString &key, const QString &serviceUrl);

    // The provider's endpoint. Throws AppError (domain "ProviderSettings",
    // code -1) naming the provider when it is not configured or not valid.
    ProviderEndpoint endpoint(ProviderId provider) const;
    // Whether the provider has a valid key and service URL: endpoint() would not throw.
    bool isConfigured(ProviderId provider) const;

private:
    static QString missingText(ProviderId provider);

    std::map<ProviderId, std::variant<ProviderEndpoint, QString>> m_entries;
};

} // namespace quorvel
