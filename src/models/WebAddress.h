#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

// `text` as an http(s) address with a host, for links the views open in the
// web browser; empty for anything else (another scheme, a relative or
// malformed address), so that such a link is left out rather than handed to
// whatever program the desktop connects with its scheme.
QUrl webAddress(const QString &text);

} // namespace quorvel
