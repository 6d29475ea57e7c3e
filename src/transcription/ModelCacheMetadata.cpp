/*
 * Converts the record to JSON and back, strictly on the way in. decode() reads each key through
 * required() or integer(), which check before they convert, and every mismatch ends in failKey(),
 * which throws. A caller therefore gets a completely read record or an exception, never a partly
 * filled one.
 */
#include "ModelCacheMetadata.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QJsonArray>

namespace quorvel {

namespace {

[[noreturn]] void failKey(const QString &key)
{
    throw AppError(errorDomain::modelCacheMetadata, -1,
                   QStringLiteral("Model cache record: \"%1\" is missing or has the wrong type").arg(key));
}

// A missing key yields a value of type Undefined, which differs from the wanted type, so one
// comparison catches both absence and a wrong type.
QJsonValue required(const QJsonObject &object, const QString &key, QJsonValue::Type type)
{
    const QJsonValue value = object.value(key);
    if (value.type() != type)
        failKey(key);
    return value;
}

int integer(const QJsonObject &object, const QString &key)
{
    const double number = required(object, key, QJsonValue::Double).toDouble();
    // JSON numbers arrive as doubles, so a fraction has to be refused here: 2.5 becomes 2 and no
    // longer matches, while 2.0 passes.
    if (number != double(qint64(number)))
        failKey(key);
    return int(number);
}

} // namespace

QJsonObject ModelCacheMetadata::encode() const
{
    QJsonArray files;
    for (const QString &file : modelFiles)
        files.append(file);
    // cacheVersion is written from the constant, so a different value in the member is not stored.
    return QJsonObject{
        {QStringLiteral("modelVersion"), modelVersion},
        {QStringLiteral("computeUnits"),
         QJsonObject{{QStringLiteral("encoder"), computeUnits.encoder},
                     {QStringLiteral("decoder"), computeUnits.decoder}}},
        {QStringLiteral("creationDate"), creationDate.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("cacheSize"), cacheSize},
        {QStringLiteral("modelFiles"), files},
        {QStringLiteral("cacheVersion"), currentCacheVersion},
    };
}

ModelCacheMetadata ModelCacheMetadata::decode(const QJsonObject &object)
{
    ModelCacheMetadata metadata;
    metadata.modelVersion = required(object, QStringLiteral("modelVersion"), QJsonValue::String).toString();
    const QJsonObject units = required(object, QStringLiteral("computeUnits"), QJsonValue::Object).toObject();
    // A bad nested value is reported by its inner key alone, such as "encoder".
    metadata.computeUnits = {integer(units, QStringLiteral("encoder")), integer(units, QStringLiteral("decoder"))};
    metadata.creationDate = QDateTime::fromString(
        required(object, QStringLiteral("creationDate"), QJsonValue::String).toString(), Qt::ISODateWithMs);
    // fromString() does not throw on text it cannot parse but gives an invalid date, so a string
    // that is no date is caught here.
    if (!metadata.creationDate.isValid())
        failKey(QStringLiteral("creationDate"));
    // Read as a double, which holds whole numbers exactly up to 2^53.
    const double size = required(object, QStringLiteral("cacheSize"), QJsonValue::Double).toDouble();
    if (size != double(qint64(size)))
        failKey(QStringLiteral("cacheSize"));
    metadata.cacheSize = qint64(size);
    for (const QJsonValue &file : required(object, QStringLiteral("modelFiles"), QJsonValue::Array).toArray()) {
        // One entry that is not a string rejects the whole record; an empty list is accepted.
        if (!file.isString())
            failKey(QStringLiteral("modelFiles"));
        metadata.modelFiles.append(file.toString());
    }
    return metadata;
}

} // namespace quorvel
