#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel {

// The one error type of the application: a domain named after the reporting
// type, a numeric code (-1, an HTTP status or a platform code) and a
// user-facing description. Asynchronous operations throw it.
class AppError : public std::exception
{
public:
    AppError(QString domain, int code, QString description);

    const QString &domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }
    const QString &description() const noexcept { return m_description; }

    const char *what() const noexcept override;

private:
    QString m_domain;
    int m_code;
    QString m_description;
    QByteArray m_what;
};

} // namespace quorvel
