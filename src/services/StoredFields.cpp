/*
 * Reads single fields out of a document map and compares two maps field by field. Each lookup goes
 * through valueOf, which returns a pointer into the map itself, valid only while that map lives
 * and keeps the entry. The readers check the stored type before converting, whereas the
 * comparisons hand over whole values of whatever type.
 */
#include "StoredFields.h"

#include <algorithm>

namespace quorvel {

namespace {

const store::Value *valueOf(const store::Map &data, const QString &key)
{
    const auto it = data.find(key);
    return it != data.end() ? &it->second : nullptr;
}

} // namespace

QString StoredFields::text(const store::Map &data, const QString &key)
{
    const store::Value *value = valueOf(data, key);
    return value && value->type() == store::Value::Type::String ? value->toString() : QString();
}

QStringList StoredFields::texts(const store::Map *data, const QString &key)
{
    QStringList strings;
    const store::Value *value = data ? valueOf(*data, key) : nullptr;
    if (!value || value->type() != store::Value::Type::Array)
        return strings;
    for (const store::Value &element : value->toArray()) {
        // Elements of another type are skipped, so positions can shift: "a", 1, "b" gives "a",
        // "b".
        if (element.type() == store::Value::Type::String)
            strings.append(element.toString());
    }
    return strings;
}

bool StoredFields::flag(const store::Map &data, const QString &key)
{
    const store::Value *value = valueOf(data, key);
    return value && value->type() == store::Value::Type::Bool && value->toBool();
}

bool StoredFields::same(const store::Map &a, const store::Map &b, const QString &key)
{
    const store::Value *first = valueOf(a, key);
    const store::Value *second = valueOf(b, key);
    // At least one pointer is null here, so they are equal only when both maps lack the key.
    if (!first || !second)
        return first == second;
    return store::Value::identical(*first, *second);
}

bool StoredFields::sameAll(const store::Map &a, const store::Map &b, const QStringList &keys)
{
    return std::all_of(keys.begin(), keys.end(), [&](const QString &key) { return same(a, b, key); });
}

bool StoredFields::sameAllBut(const store::Map &a, const store::Map &b, const QStringList &changeable)
{
    // Both maps are walked because either may hold keys the other lacks: going through a alone
    // would miss a field added in b.
    const auto keptOf = [&](const store::Map &document) {
        return std::all_of(document.begin(), document.end(), [&](const auto &field) {
            return changeable.contains(field.first) || same(a, b, field.first);
        });
    };
    return keptOf(a) && keptOf(b);
}

} // namespace quorvel
