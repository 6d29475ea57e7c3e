/*
 * Parses a typed address once into libpq options and writes them out again as a connection string
 * for whichever role logs in. libpq does the parsing, so a bare host is first given a URI scheme.
 * A user or password in the text is dropped, and parameters() supplies its own.
 */
#include "ServerAddress.h"

#include "StoreError.h"

#include <libpq-fe.h>

namespace quorvel::store {

namespace {

// A value of libpq's "key='value'" form: quotes and backslashes escaped.
QByteArray quotedParameter(const QByteArray &key, const QByteArray &value)
{
    QByteArray escaped = value;
    // Backslashes go first; in the other order, those added before quotes would be doubled too.
    // The value it's becomes 'it\'s'.
    escaped.replace('\\', "\\\\").replace('\'', "\\'");
    return key + "='" + escaped + '\'';
}

} // namespace

ServerAddress::ServerAddress(const QString &text)
    : m_text(text.trimmed())
{
    if (m_text.isEmpty())
        throw StoreError::invalidArgument(QStringLiteral("No server address was given."));
    const bool libpqForm = m_text.contains(QLatin1String("://")) || m_text.contains(QLatin1Char('='));
    const QByteArray conninfo = (libpqForm ? m_text : QStringLiteral("postgresql://") + m_text).toUtf8();
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &error);
    if (!options) {
        const QString reason = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
        // The message is libpq's memory, so it is copied into reason before being released with
        // libpq's own function.
        PQfreemem(error);
        throw StoreError::invalidArgument(
            QStringLiteral("The server address “%1” cannot be read: %2").arg(m_text, reason));
    }
    bool hasDatabase = false;
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        const QByteArray key(option->keyword);
        // libpq lists every option it knows and leaves val null for those the text does not set.
        if (!option->val || key == "user" || key == "password")
            continue;
        // An empty dbname does not count, so the default is still appended; libpq takes the later
        // of two values.
        hasDatabase = hasDatabase || (key == "dbname" && option->val[0] != '\0');
        m_options.emplace_back(key, QByteArray(option->val));
    }
    PQconninfoFree(options);
    if (!hasDatabase)
        m_options.emplace_back("dbname", defaultDatabase);
}

QByteArray ServerAddress::parameters(const QString &role, const QString &password) const
{
    QByteArrayList parts;
    for (const auto &[key, value] : m_options)
        parts.append(quotedParameter(key, value));
    // The address "db" gives host='db' dbname='quorvel', followed by these two.
    parts.append(quotedParameter("user", role.toUtf8()));
    parts.append(quotedParameter("password", password.toUtf8()));
    return parts.join(' ');
}

QByteArray ServerAddress::anonymousParameters() const
{
    return parameters(QLatin1String(anonymousRole), QLatin1String(anonymousPassword));
}

} // namespace quorvel::store
