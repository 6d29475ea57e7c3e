/*
 * Keeps secrets in a public map that tests can fill and inspect, and passes every operation
 * through check() first, so an unavailable service fails before the map is touched.
 */
#include "FakeSecretBackend.h"

#include "platform/system/AppError.h"

namespace quorvel::test {

QCoro::Task<std::optional<QString>> FakeSecretBackend::read(QString name)
{
    check();
    if (!secrets.contains(name))
        co_return std::nullopt;
    co_return secrets.value(name);
}

QCoro::Task<> FakeSecretBackend::write(QString name, QString secret)
{
    check();
    secrets.insert(name, secret);
    co_return;
}

QCoro::Task<> FakeSecretBackend::remove(QString name)
{
    check();
    secrets.remove(name);
    co_return;
}

void FakeSecretBackend::check()
{
    // Counted before the throw, so failed calls count too.
    ++calls;
    if (!m_available)
        throw AppError(QStringLiteral("SecretBackend"), failureCode,
                       QStringLiteral("The secret service failed: no D-Bus session"));
}

} // namespace quorvel::test
