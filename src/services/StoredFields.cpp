#include "StoredFields.h"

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
    if (!first || !second)
        return first == second;
    return store::Value::identical(*first, *second);
}

} // namespace quorvel
