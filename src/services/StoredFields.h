#pragma once

#include "platform/store/Value.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// Lenient reads of a stored document's fields, for decisions that must hold
// up against any data a client could have written (access rules, who wrote a
// message): a missing or mistyped field reads as empty text, an empty list or
// false, never as an error.
class StoredFields
{
public:
    static QString text(const store::Map &data, const QString &key);
    // The texts of an array field; `data` may be nullptr (no document).
    static QStringList texts(const store::Map *data, const QString &key);
    static bool flag(const store::Map &data, const QString &key);
    // True when both documents hold exactly the same value under `key`, or
    // neither holds one.
    static bool same(const store::Map &a, const store::Map &b, const QString &key);
    // same() for every one of `keys`.
    static bool sameAll(const store::Map &a, const store::Map &b, const QStringList &keys);
    // same() for every key either document holds but those of `changeable`.
    static bool sameAllBut(const store::Map &a, const store::Map &b, const QStringList &changeable);
};

} // namespace quorvel
