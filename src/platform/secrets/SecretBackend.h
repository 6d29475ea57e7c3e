#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// Where secrets are kept: the desktop's secret service, or (in tests) a fake.
// Every call throws AppError (domain "SecretBackend") when it fails; code
// `unavailableCode` means no secret service runs here at all.
class SecretBackend
{
public:
    static constexpr int unavailableCode = 1;

    virtual ~SecretBackend() = default;

    // None when nothing is stored under `name`.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<> write(QString name, QString secret) = 0;
    // Removing what is not there succeeds.
    virtual QCoro::Task<> remove(QString name) = 0;
};

} // namespace quorvel
