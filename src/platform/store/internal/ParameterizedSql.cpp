/*
 * Builds the SQL text and its values side by side, so that the nth placeholder is bound to the nth
 * value.
 */
#include "ParameterizedSql.h"

namespace quorvel::store {

void ParameterizedSql::append(const char *fragment)
{
    m_sql += QLatin1String(fragment);
}

void ParameterizedSql::append(const char *fragment, Parameter value)
{
    m_parameters.push_back(std::move(value));
    // The value is already stored, so the size is its 1-based number: the first gives ?1.
    m_sql += QLatin1String(fragment) + QStringLiteral("?%1").arg(m_parameters.size());
}

void ParameterizedSql::bindTo(SqliteStatement &statement) const
{
    for (size_t i = 0; i < m_parameters.size(); ++i)
        std::visit([&](const auto &value) { statement.bind(int(i + 1), value); }, m_parameters[i]);
}

} // namespace quorvel::store
