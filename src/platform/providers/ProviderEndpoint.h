#pragma once

#include "ProviderId.h"

#include <QString>
#include <QUrl>

#include <variant>

class QNetworkRequest;

namespace quorvel {

// Where and how to reach one provider: its partial key and its service URL.
// The service URL may be a key proxy, the provider itself or any compatible
// local server; the provider's own API path is appended to it. The key goes
// only into the provider's authentication header and is never part of a URL,
// a log line or an error text.
class ProviderEndpoint
{
public:
    // Checks a key and a service URL as read from settings. Returns the
    // endpoint, or a text saying what is wrong (naming the provider, never
    // quoting the key).
    static std::variant<ProviderEndpoint, QString> fromSettings(ProviderId provider, const QString &key,
                                                                const QString &serviceUrl);

    // "v2|" + 8 hexadecimal digits + "|" + 16 printable, non-space characters.
    static bool isPartialKey(const QString &key);

    ProviderId provider() const { return m_provider; }

    // The service URL followed by `apiPath` (already percent-encoded, starting with "/").
    QUrl url(const QString &apiPath) const;

    // Adds the provider's authentication headers.
    void authorize(QNetworkRequest &request) const;

    // A text that came from the provider, as ProviderText::clean leaves it
    // for this key: safe to put into an error, a log line or a message.
    QString cleaned(QStringView text) const;

private:
    ProviderEndpoint(ProviderId provider, QString key, QUrl serviceUrl);

    static bool isAcceptableServiceUrl(const QUrl &url);

    ProviderId m_provider;
    QString m_key;
    QUrl m_serviceUrl;
};

} // namespace quorvel
