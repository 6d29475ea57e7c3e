#pragma once

#include "ClassSchedule.h"
#include "platform/store/Value.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// A group of recordings: a project in the meeting edition, a course
// ("Subject") in the lecture edition. Stored under users/<uid>/tasks;
// identified by its document id, none until stored. No equality.
struct JobTask
{
    std::optional<QString> id;
    std::optional<QString> userId;
    QString name;
    QString code;
    QString instructor;
    QList<ClassSchedule> schedule;
    QString color;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Never writes "id" (the document id is the identity); "userId" only when
    // present; the other seven keys always.
    store::Map encode() const;
    // Fails when any of the seven required keys is missing or mistyped; `id`
    // is taken from `documentId`.
    static JobTask decode(const store::Map &data, const QString &documentId);
};

} // namespace quorvel
