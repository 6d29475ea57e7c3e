#pragma once

#include "SecretBackend.h"

namespace quorvel {

// The desktop's secret service (GNOME Keyring, KWallet, any Secret Service
// provider) through QtKeychain, under the application id as its service
// name. Without one (no session bus, no provider) every call fails as
// unavailable.
class KeychainSecretBackend : public SecretBackend
{
public:
    explicit KeychainSecretBackend(QString serviceName);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString secret) override;
    QCoro::Task<> remove(QString name) override;

private:
    QString m_serviceName;
};

} // namespace quorvel
