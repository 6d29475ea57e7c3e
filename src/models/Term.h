#pragma once

#include "platform/store/Value.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace quorvel {

// A named period of dates that collects groups. Stored under
// users/<uid>/terms; identified by its document id, none until stored.
// No equality.
struct Term
{
    std::optional<QString> id;
    std::optional<QString> userId;
    QString name;
    QDateTime startDate;
    QDateTime endDate;
    QStringList taskIds;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Never writes "id"; "userId" only when present; the other six always.
    store::Map encode() const;
    static Term decode(const store::Map &data, const QString &documentId);
};

} // namespace quorvel
