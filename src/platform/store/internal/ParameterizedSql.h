#pragma once

#include "StoreInternals.h"

#include "platform/store/SqliteStatement.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace quorvel::store {

// SQL assembled from fixed fragments written in this code, with every value
// as a numbered parameter: nothing from outside ever becomes SQL text.
class ParameterizedSql
{
public:
    using Parameter = std::variant<int64_t, QString, QByteArray>;

    void append(const char *fragment);
    // Appends `fragment` followed by a placeholder for `value`.
    void append(const char *fragment, Parameter value);
    // Appends `fragment`, one placeholder per value (comma-separated) and ")".
    template<typename Values>
    void appendList(const char *fragment, const Values &values)
    {
        append(fragment);
        const char *separator = "";
        for (const auto &value : values) {
            append(separator, value);
            separator = ", ";
        }
        append(")");
    }

    const QString &sql() const { return m_sql; }
    void bindTo(SqliteStatement &statement) const;

private:
    QString m_sql;
    std::vector<Parameter> m_parameters;
};

} // namespace quorvel::store
