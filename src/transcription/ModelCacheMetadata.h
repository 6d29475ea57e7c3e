#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quorvel {

// The description of one cached on-device model, coded as a keyed record
// whose keys equal the field names. The application keeps no such records
// yet; the type fixes their shape. cacheVersion is always 1: it is written
// when encoding and not read when decoding.
struct ModelCacheMetadata
{
    struct ComputeUnitsConfig
    {
        int encoder = 0;
        int decoder = 0;
        bool operator==(const ComputeUnitsConfig &) const = default;
    };

    static constexpr int currentCacheVersion = 1;

    QString modelVersion;
    ComputeUnitsConfig computeUnits;
    QDateTime creationDate; // coded as ISO 8601 text with milliseconds, in UTC
    qint64 cacheSize = 0;
    QStringList modelFiles;
    int cacheVersion = currentCacheVersion;

    QJsonObject encode() const;
    // Throws AppError (domain "ModelCacheMetadata") naming the first missing or mistyped key.
    static ModelCacheMetadata decode(const QJsonObject &object);

    bool operator==(const ModelCacheMetadata &) const = default;
};

} // namespace quorvel
