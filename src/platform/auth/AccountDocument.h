#pragma once

#include "platform/store/Value.h"

#include <QString>

#include <functional>

namespace quorvel {

// A document created together with a new account, in the same SQLite
// transaction as the account itself, so that neither ever exists without
// the other (such as the account's profile): `data(uid)` at
// `<collection>/<uid>`. `data` runs off the main thread.
struct AccountDocument
{
    QString collection;
    std::function<store::Map(const QString &uid)> data;
};

} // namespace quorvel
