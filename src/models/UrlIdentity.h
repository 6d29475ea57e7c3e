#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

// Where a URL serves as an item's identity: its full, encoded text.
QString urlIdentity(const QUrl &url);

} // namespace quorvel
