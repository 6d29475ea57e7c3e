/*
 * Owns one libpq result, handed on by move construction only, and gives its cells as bytes or
 * UTF-8 text.
 */
#pragma once

#include "StoreInternals.h"

#include <QByteArray>
#include <QString>

// Declared here so that includers need no libpq header.
struct pg_result;

namespace quorvel::store {

// The rows of one successful PostgreSQL statement (text format), owned.
class PgResult
{
public:
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    PgResult &operator=(PgResult &&) = delete;

    int rowCount() const;
    // Rows and columns count from 0.
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }

private:
    pg_result *m_result;
};

} // namespace quorvel::store
