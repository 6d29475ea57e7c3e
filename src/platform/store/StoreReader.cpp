/*
 * Reads single documents and runs queries, each inside one read transaction. A query is checked,
 * planned with the help of index entry counts, and turned into SQL that returns candidate rows.
 * The plan only narrows the candidates: the query's own matching and the access rules then decide
 * row by row, and a final sort with the query's comparison settles the order. Values travel as
 * bound parameters, so queries of the same shape produce the same text and reuse one cached
 * statement.
 */
#include "StoreReader.h"

#include "DocumentCodec.h"
#include "QueryPlanner.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace quorvel::store {

namespace {

// SQL made of fixed fragments, with every value as a numbered parameter.
class ParameterizedSql
{
public:
    using Parameter = std::variant<int64_t, QString, QByteArray>;

    void append(const char *fragment) { m_sql += QLatin1String(fragment); }
    // Appends `fragment` followed by a placeholder for `value`.
    void append(const char *fragment, Parameter value)
    {
        // Storing the value first makes the new size its 1-based number: the first value becomes
        // ?1, which is where bindTo() puts element 0.
        m_parameters.push_back(std::move(value));
        m_sql += QLatin1String(fragment) + QStringLiteral("?%1").arg(m_parameters.size());
    }
    // Appends `fragment`, one placeholder per value, and ")".
    template<typename Values>
    void appendList(const char *fragment, const Values &values)
    {
        // With one parameter already present, two values give "(?2, ?3)". The text depends on the
        // number of values, so lists of different lengths use different cached statements.
        append(fragment);
        const char *separator = "";
        for (const auto &value : values) {
            append(separator, value);
            separator = ", ";
        }
        append(")");
    }

    const QString &sql() const { return m_sql; }
    void bindTo(SqliteStatement &statement) const
    {
        for (size_t i = 0; i < m_parameters.size(); ++i)
            std::visit([&](const auto &value) { statement.bind(int(i + 1), value); }, m_parameters[i]);
    }

private:
    QString m_sql;
    std::vector<Parameter> m_parameters;
};

// Shared by the counting and the reading SQL, so that the planner's counts are of the same entries
// a lookup would visit. The caller's SQL must name the index table "i". Empty plan.keys means no
// restriction by key, not an empty result; several bounds apply together, so a range is simply two
// of them.
void appendIndexConditions(ParameterizedSql &sql, int64_t collection, const QueryPlan &plan)
{
    sql.append(" WHERE i.collection_id = ", collection);
    sql.append(" AND i.field = ", plan.field);
    sql.append(" AND i.kind = ", int64_t(plan.kind));
    if (!plan.keys.empty())
        sql.appendList(" AND i.key IN (", plan.keys);
    for (const QueryPlan::KeyBound &bound : plan.bounds) {
        switch (bound.bound) {
        case QueryPlan::Bound::AtLeast: sql.append(" AND i.key >= ", bound.key); break;
        case QueryPlan::Bound::AtMost: sql.append(" AND i.key <= ", bound.key); break;
        case QueryPlan::Bound::Below: sql.append(" AND i.key < ", bound.key); break;
        }
    }
}

// Rows of (document id, stored data, sort key) in the plan's order.
ParameterizedSql candidatesSql(int64_t collection, const QueryPlan &plan)
{
    ParameterizedSql sql;
    switch (plan.access) {
    case QueryPlan::Access::DocumentIds:
        // The id is selected a second time as the sort key, so every access path yields the same
        // three columns for the collector.
        sql.append("SELECT document_id, data, document_id FROM store_documents WHERE collection_id = ", collection);
        sql.appendList(" AND document_id IN (", plan.documentIds);
        break;
    case QueryPlan::Access::CollectionScan:
        sql.append("SELECT document_id, data, document_id FROM store_documents WHERE collection_id = ", collection);
        sql.append(" ORDER BY document_id");
        break;
    case QueryPlan::Access::IndexLookup:
    case QueryPlan::Access::OrderedIndexWalk:
        sql.append("SELECT d.document_id, d.data, i.key FROM store_field_index AS i"
                   " JOIN store_documents AS d ON d.collection_id = i.collection_id AND d.document_id = i.document_id");
        appendIndexConditions(sql, collection, plan);
        // A plain lookup promises no order and relies on the final sort. In a walk, ties on the
        // key are ordered by document id in the same direction as the key.
        if (plan.access == QueryPlan::Access::OrderedIndexWalk)
            sql.append(plan.descending ? " ORDER BY i.key DESC, i.document_id DESC" : " ORDER BY i.key, i.document_id");
        break;
    }
    return sql;
}

// For reads, the documents a rule consults are simply as stored.
class StoredDocuments final : public DocumentLookup
{
public:
    explicit StoredDocuments(StoreDatabase &database) : m_database(database) {}

    std::optional<Map> before(const DocumentPath &path) const override { return m_database.readDocument(path); }
    std::optional<Map> after(const DocumentPath &path) const override { return m_database.readDocument(path); }

private:
    StoreDatabase &m_database;
};

// Returns the number of matching entries, but at most `cap`: the inner LIMIT ends the scan there.
// With a cap of 100, an index range of 5000 entries counts as 100, so weighing a plan costs little
// even on a large collection.
int64_t countEntries(StoreDatabase &database, int64_t collection, const QueryPlan &plan, int64_t cap)
{
    ParameterizedSql sql;
    sql.append("SELECT count(*) FROM (SELECT 1 FROM store_field_index AS i");
    appendIndexConditions(sql, collection, plan);
    sql.append(" LIMIT ", cap);
    sql.append(")");
    auto statement = database.connection().cached(sql.sql());
    sql.bindTo(*statement);
    // count(*) yields a row even when nothing matches, so the result of step() needs no test.
    statement->step();
    return statement->columnInteger(0);
}

// Keeps the candidates that match and may be read; knows when a plan that
// reads in query order has read enough.
class Collector
{
public:
    Collector(const Query &query, const AccessContext &access, const DocumentLookup &documents, const QueryPlan &plan)
        : m_query(query)
        , m_access(access)
        , m_documents(documents)
        , m_stopsAtLimit(plan.stopsAtLimit)
    {
    }

    // False once no later row can belong to the result.
    bool offer(const QString &documentId, const QByteArray &stored, const QByteArray &sortKey)
    {
        // Set once the limit is filled. With limit 2 and sort keys a, a, a, b, the second accepted
        // row sets it to a, the third row is still considered, and b ends the read. This holds
        // only if rows with equal keys arrive together, which the plan's order must ensure.
        if (m_lastNeededKey && sortKey != *m_lastNeededKey)
            return false;
        Map data = DocumentCodec::decode(stored);
        // Returning true here means "keep reading", not "accepted". Rejected rows do not count
        // towards the limit, so a query with a limit reads on past them.
        if (!m_query.matches(documentId, data))
            return true;
        DocumentPath path(m_query.collection(), documentId);
        // A document the rules refuse is left out without failing the query. The rule must see the
        // data before it is moved into the snapshot below.
        if (!m_access.allowsRead(path, &data, m_documents))
            return true;
        m_accepted.emplace_back(std::move(path), std::move(data));
        // Rows sharing a (possibly cut) key with the last needed one may still
        // sort before it: read them too, the final sort settles the order.
        if (m_stopsAtLimit && !m_lastNeededKey && int(m_accepted.size()) == *m_query.limitCount())
            m_lastNeededKey = sortKey;
        return true;
    }

    std::vector<DocumentSnapshot> finish()
    {
        // Sorting has to come before the cut: a row read after the limit was filled may still
        // belong ahead of an earlier one.
        std::stable_sort(m_accepted.begin(), m_accepted.end(), [this](const auto &a, const auto &b) {
            return m_query.compare(a.id(), a.data(), b.id(), b.data()) < 0;
        });
        if (const auto limit = m_query.limitCount(); limit && int(m_accepted.size()) > *limit)
            m_accepted.erase(m_accepted.begin() + *limit, m_accepted.end());
        // This empties the collector, so finish() is for a single call at the end.
        return std::move(m_accepted);
    }

private:
    // Held by reference: the query, the access context and the lookup must outlive the collector.
    const Query &m_query;
    const AccessContext &m_access;
    const DocumentLookup &m_documents;
    bool m_stopsAtLimit;
    std::optional<QByteArray> m_lastNeededKey;
    std::vector<DocumentSnapshot> m_accepted;
};

} // namespace

DocumentSnapshot StoreReader::document(StoreDatabase &database, const QString &path, const AccessContext &access)
{
    const DocumentPath documentPath = DocumentPath::fromString(path);
    return database.readTransaction([&] {
        std::optional<Map> data = database.readDocument(documentPath);
        // The rules are consulted for a missing document too, with null in place of its data. The
        // document and whatever the rules look up come from the same transaction.
        access.checkRead(documentPath, data ? &*data : nullptr, StoredDocuments(database));
        return DocumentSnapshot(documentPath, std::move(data));
    });
}

std::vector<DocumentSnapshot> StoreReader::query(StoreDatabase &database, const Query &query, const AccessContext &access)
{
    query.checkValid();
    return database.readTransaction([&]() -> std::vector<DocumentSnapshot> {
        // A collection without an id has no stored rows to search, so the result is empty rather
        // than an error.
        const auto collection = database.collectionId(query.collection());
        if (!collection)
            return {};
        const QueryPlan plan = QueryPlanner::plan(query, [&](const QueryPlan &candidate, int64_t cap) {
            return countEntries(database, *collection, candidate, cap);
        });
        const ParameterizedSql sql = candidatesSql(*collection, plan);
        // The lease is local to the lambda, so the statement is reset before control returns to
        // readTransaction, even when the loop breaks off early.
        auto statement = database.connection().cached(sql.sql());
        sql.bindTo(*statement);
        const StoredDocuments documents(database);
        Collector collector(query, access, documents, plan);
        while (statement->step()) {
            if (!collector.offer(statement->columnText(0), statement->columnBlob(1), statement->columnBlob(2)))
                break;
        }
        return collector.finish();
    });
}

} // namespace quorvel::store
