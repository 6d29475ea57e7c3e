/*
 * Checks a provider's key and service URL and then applies them to requests. The constructor is
 * private and fromSettings calls it only after both checks, so the other methods can rely on the
 * key's characters and the URL's form without testing them again.
 */
#include "ProviderEndpoint.h"

#include "ProviderText.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace quorvel {

std::variant<ProviderEndpoint, QString> ProviderEndpoint::fromSettings(ProviderId provider, const QString &key,
                                                                       const QString &serviceUrl)
{
    const QString name = providerName(provider);
    if (!isPartialKey(key))
        return QStringLiteral("The %1 key is not a partial key of the form v2|<8 hexadecimal digits>|<16 "
                              "characters>.")
            .arg(name);
    // Strict parsing makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(serviceUrl, QUrl::StrictMode);
    if (!isAcceptableServiceUrl(url))
        return QStringLiteral("The %1 service URL must be an https address (or an http address on this "
                              "machine) without credentials, query or fragment.")
            .arg(name);
    return ProviderEndpoint(provider, key, url);
}

bool ProviderEndpoint::isPartialKey(const QString &key)
{
    // The last part goes into an HTTP header, so it may not hold spaces or
    // control characters.
    static const QRegularExpression shape(QStringLiteral("^v2\\|[0-9A-Fa-f]{8}\\|[\\x21-\\x7E]{16}$"));
    return shape.match(key).hasMatch();
}

bool ProviderEndpoint::isAcceptableServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http would carry the key in the clear: only to this machine.
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
        && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

ProviderEndpoint::ProviderEndpoint(ProviderId provider, QString key, QUrl serviceUrl)
    : m_provider(provider)
    , m_key(std::move(key))
    , m_serviceUrl(std::move(serviceUrl))
{
}

QUrl ProviderEndpoint::url(const QString &apiPath) const
{
    // Trailing slashes go because apiPath brings its own: /proxy/ and /v1/chat give
    // /proxy/v1/chat, not /proxy//v1/chat. Both parts stay percent-encoded, hence TolerantMode
    // below; the default DecodedMode would turn %2F into %252F.
    QString path = m_serviceUrl.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl result = m_serviceUrl;
    result.setPath(path + apiPath, QUrl::TolerantMode);
    return result;
}

void ProviderEndpoint::authorize(QNetworkRequest &request) const
{
    // Nothing is lost in Latin-1, as isPartialKey admits only ASCII keys.
    const QByteArray key = m_key.toLatin1();
    // There is no default case, so a compiler can warn when a new provider has no header here.
    switch (m_provider) {
    case ProviderId::OpenAI:
    case ProviderId::DeepSeek:
    case ProviderId::Groq:
        request.setRawHeader("Authorization", "Bearer " + key);
        break;
    case ProviderId::Anthropic:
        request.setRawHeader("x-api-key", key);
        request.setRawHeader("anthropic-version", "2023-06-01");
        break;
    case ProviderId::Gemini:
        request.setRawHeader("x-goog-api-key", key);
        break;
    }
}

QString ProviderEndpoint::cleaned(QStringView text) const
{
    return ProviderText::clean(text, m_key);
}

} // namespace quorvel
