#pragma once

#include "platform/secrets/SecretBackend.h"

#include <QMap>

namespace quorvel::test {

// A secret service in memory, or (made unavailable) one that is not there
// at all, as on a desktop without a secret service or in CI.
class FakeSecretBackend : public SecretBackend
{
public:
    explicit FakeSecretBackend(bool available)
        : m_available(available)
    {
    }

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString secret) override;
    QCoro::Task<> remove(QString name) override;

    QMap<QString, QString> secrets;
    int calls = 0;
    // What an unavailable service fails with: "no backend", or another error
    // (a desktop without a session bus answers "Unknown error").
    int failureCode = SecretBackend::unavailableCode;

private:
    void check();

    bool m_available;
};

} // namespace quorvel::test
