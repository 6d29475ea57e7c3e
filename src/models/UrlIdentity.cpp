/*
 * Turns a URL into percent-encoded text that can identify an item.
 */
#include "UrlIdentity.h"

namespace quorvel {

QString urlIdentity(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace quorvel
