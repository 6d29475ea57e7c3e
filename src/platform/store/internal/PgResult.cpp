/*
 * Frees a libpq result once and copies its cells out.
 */
#include "PgResult.h"

#include <libpq-fe.h>

#include <utility>

namespace quorvel::store {

PgResult::PgResult(pg_result *result)
    : m_result(result)
{
}

PgResult::~PgResult()
{
    PQclear(m_result);
}

// The source keeps null, which PQclear ignores.
PgResult::PgResult(PgResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
{
}

int PgResult::rowCount() const
{
    return PQntuples(m_result);
}

QByteArray PgResult::bytes(int row, int column) const
{
    // A copy that outlives the result; SQL NULL reads as empty.
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

} // namespace quorvel::store
