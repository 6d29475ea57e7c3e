/*
 * Lets a text through as a link only when it parses strictly as http or https with a host.
 */
#include "WebAddress.h"

namespace quorvel {

QUrl webAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const bool isWebAddress = url.isValid()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) && !url.host().isEmpty();
    return isWebAddress ? url : QUrl();
}

} // namespace quorvel
