/*
 * Answers the store's reads: a single document, a query, or the paths of a document and everything
 * nested below it. The calls document, query and documentTree each open one read transaction, so
 * the data and the rules' own look-ups come from the same state of the file, while
 * queryInTransaction relies on its caller's. A query goes through the planner, which can ask for
 * capped counts of index entries, then becomes SQL for the chosen plan, and its rows are offered
 * one by one to a collector that returns the result.
 */
#include "StoreReader.h"

#include "DocumentCodec.h"
#include "ParameterizedSql.h"
#include "QueryCollector.h"
#include "QueryPlanner.h"

#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"

namespace quorvel::store {

namespace {

// Shared by the candidate rows and by countEntries, so a count covers the same index entries the
// plan would read. Expects store_field_index under the alias i, and nothing before it that already
// opened a WHERE.
void appendIndexConditions(ParameterizedSql &sql, int64_t collection, const QueryPlan &plan)
{
    sql.append(" WHERE i.collection_id = ", collection);
    sql.append(" AND i.field = ", plan.field);
    sql.append(" AND i.kind = ", int64_t(plan.kind));
    if (!plan.keys.empty())
        sql.appendList(" AND i.key IN (", plan.keys);
    // Bounds add up with AND: an AtLeast key and a Below key together give a half-open range, with
    // the first key included and the second left out.
    for (const QueryPlan::KeyBound &bound : plan.bounds) {
        switch (bound.bound) {
        case QueryPlan::Bound::AtLeast:
            sql.append(" AND i.key >= ", bound.key);
            break;
        case QueryPlan::Bound::AtMost:
            sql.append(" AND i.key <= ", bound.key);
            break;
        case QueryPlan::Bound::Below:
            sql.append(" AND i.key < ", bound.key);
            break;
        }
    }
}

// Sorts by the joined order entries (o) or by the walked entries themselves (i).
const char *orderClause(bool joinsOrder, bool descending)
{
    // The document id breaks ties between equal keys and follows the same direction: entries (5,
    // a), (5, b), (7, c) come out as c, b, a when descending.
    if (joinsOrder)
        return descending ? " ORDER BY o.key DESC, o.document_id DESC" : " ORDER BY o.key, o.document_id";
    return descending ? " ORDER BY i.key DESC, i.document_id DESC" : " ORDER BY i.key, i.document_id";
}

// Rows of (document id, sort key) in the plan's order. The documents
// themselves are read row by row, so rows after the limit are never read.
ParameterizedSql candidatesSql(int64_t collection, const QueryPlan &plan)
{
    ParameterizedSql sql;
    switch (plan.access) {
    case QueryPlan::Access::DocumentIds:
        // The id is selected twice because the reading loop expects a sort key in the second
        // column, and without an index entry the id serves as that key. This SQL promises no row
        // order.
        sql.append("SELECT document_id, document_id FROM store_documents WHERE collection_id = ", collection);
        sql.appendList(" AND document_id IN (", plan.documentIds);
        break;
    case QueryPlan::Access::CollectionScan:
        sql.append("SELECT document_id, document_id FROM store_documents WHERE collection_id = ", collection);
        sql.append(" ORDER BY document_id");
        break;
    case QueryPlan::Access::IndexLookup:
    case QueryPlan::Access::OrderedIndexWalk: {
        // A walk is sorted by its own entries; a sorted lookup joins those of
        // the order field. CROSS JOIN keeps SQLite's loops in this order: the
        // lookup's entries drive and the order entries are only probed
        // (SQLite would otherwise walk the order field's entries to skip the sort).
        const bool joinsOrder = plan.access == QueryPlan::Access::IndexLookup && !plan.orderField.isEmpty();
        if (joinsOrder) {
            sql.append("SELECT i.document_id, o.key FROM store_field_index AS i"
                       " CROSS JOIN store_field_index AS o"
                       " ON o.collection_id = i.collection_id AND o.document_id = i.document_id");
            // Still part of the ON clause, so these must come before appendIndexConditions adds
            // the WHERE. The join is an inner one: a document without a FieldValue entry for the
            // order field yields no row.
            sql.append(" AND o.field = ", plan.orderField);
            sql.append(" AND o.kind = ", int64_t(IndexEncoder::EntryKind::FieldValue));
        } else {
            sql.append("SELECT i.document_id, i.key FROM store_field_index AS i");
        }
        appendIndexConditions(sql, collection, plan);
        if (!plan.orderField.isEmpty())
            sql.append(orderClause(joinsOrder, plan.descending));
        break;
    }
    }
    return sql;
}

// For reads, the documents a rule consults are simply as stored.
class StoredDocuments final : public DocumentLookup
{
public:
    explicit StoredDocuments(StoreDatabase &database)
        : m_database(database)
    {
    }

    // A read changes nothing, so both states are the stored one. Nothing is kept between calls:
    // each look-up goes to the database again.
    std::optional<Map> before(const DocumentPath &path) const override { return m_database.readDocument(path); }
    std::optional<Map> after(const DocumentPath &path) const override { return m_database.readDocument(path); }
    std::vector<DocumentSnapshot> queryBefore(const Query &query) const override
    {
        // Runs inside the transaction of the read being checked, since SQLite refuses a BEGIN
        // within another. The query gets a default AccessContext, not the caller's.
        return StoreReader::queryInTransaction(m_database, query, AccessContext());
    }

private:
    StoreDatabase &m_database;
};

// Counts matching index entries, but no further than `cap`: the inner LIMIT ends the scan, so
// 5,000 matches with a cap of 100 return 100. A result equal to the cap therefore means "at least
// that many".
int64_t countEntries(StoreDatabase &database, int64_t collection, const QueryPlan &plan, int64_t cap)
{
    ParameterizedSql sql;
    sql.append("SELECT count(*) FROM (SELECT 1 FROM store_field_index AS i");
    appendIndexConditions(sql, collection, plan);
    sql.append(" LIMIT ", cap);
    sql.append(")");
    auto statement = database.connection().cached(sql.sql());
    sql.bindTo(*statement);
    // A count without GROUP BY yields exactly one row, even when nothing matches, so the column
    // can be read without testing for a row.
    statement->step();
    return statement->columnInteger(0);
}

} // namespace

DocumentSnapshot StoreReader::document(StoreDatabase &database, const QString &path, const AccessContext &access)
{
    const DocumentPath documentPath = DocumentPath::fromString(path);
    return database.readTransaction([&] {
        std::optional<Map> data = database.readDocument(documentPath);
        // Checked for a missing document too, with a null pointer, so a denial is thrown before
        // the caller learns whether the document exists. The data is moved into the snapshot only
        // after the check.
        access.checkRead(documentPath, data ? &*data : nullptr, StoredDocuments(database));
        return DocumentSnapshot(documentPath, std::move(data));
    });
}

std::vector<DocumentSnapshot> StoreReader::query(StoreDatabase &database, const Query &query,
                                                 const AccessContext &access)
{
    query.checkValid();
    return database.readTransaction([&] { return queryInTransaction(database, query, access); });
}

std::vector<DocumentSnapshot> StoreReader::queryInTransaction(StoreDatabase &database, const Query &query,
                                                              const AccessContext &access)
{
    // Repeated here because the rules' look-ups enter directly, without passing through query().
    query.checkValid();
    const auto collection = database.collectionId(query.collection());
    // A collection without an id has never held a document, so there is nothing to plan or read.
    if (!collection)
        return {};
    const QueryPlan plan = QueryPlanner::plan(query, [&](const QueryPlan &candidate, int64_t cap) {
        return countEntries(database, *collection, candidate, cap);
    });
    const ParameterizedSql sql = candidatesSql(*collection, plan);
    auto rows = database.connection().cached(sql.sql());
    sql.bindTo(*rows);
    const StoredDocuments documents(database);
    QueryCollector collector(query, access, documents, plan);
    while (rows->step()) {
        const QByteArray sortKey = rows->columnBlob(1);
        // Tested on the sort key alone, before the document is fetched, so the row that ends the
        // loop costs no document read.
        if (collector.hasEnough(sortKey))
            break;
        const QString documentId = rows->columnText(0);
        // A row whose document is not found is passed over. Decoding is handed over as a callback,
        // so it happens when the collector asks for it, with the path the collector supplies.
        if (const auto stored = database.storedDocument(*collection, documentId))
            collector.offer(
                documentId, [&](const DocumentPath &path) { return DocumentCodec::decode(*stored, path); }, sortKey);
    }
    return collector.finish();
}

std::vector<DocumentPath> StoreReader::documentTree(StoreDatabase &database, const QString &path,
                                                    const AccessContext &access)
{
    const DocumentPath root = DocumentPath::fromString(path);
    return database.readTransaction([&] {
        std::vector<DocumentPath> paths;
        const StoredDocuments documents(database);
        // The root has its own try block so that damage to it does not keep the nested documents
        // from being listed.
        try {
            const std::optional<Map> data = database.readDocument(root);
            if (data && access.allowsRead(root, &*data, documents))
                paths.push_back(root);
        } catch (const AppError &error) {
            skipDamaged(error);
        }
        // Nested collection paths are exactly those from "<root>/" up to,
        // not including, "<root>0" ('0' follows '/' in code order).
        ParameterizedSql sql;
        sql.append("SELECT c.path, d.document_id, d.data FROM store_collections AS c"
                   " JOIN store_documents AS d ON d.collection_id = c.collection_id");
        // For the root "a/b" the range takes in "a/b/c" and the deeper "a/b/c/d/e", but not
        // "a/bc/d", since 'c' sorts after '0', nor "a/b-x/c", since '-' sorts before '/'.
        sql.append(" WHERE c.path >= ", root.toString() + QLatin1Char('/'));
        sql.append(" AND c.path < ", root.toString() + QLatin1Char('0'));
        sql.append(" ORDER BY c.path, d.document_id");
        auto rows = database.connection().cached(sql.sql());
        sql.bindTo(*rows);
        while (rows->step()) {
            // Inside the loop, so that a bad path or undecodable data costs one row and the walk
            // goes on.
            try {
                const DocumentPath nested = storedPath(rows->columnText(0), rows->columnText(1));
                const Map data = DocumentCodec::decode(rows->columnBlob(2), nested);
                if (access.allowsRead(nested, &data, documents))
                    paths.push_back(nested);
            } catch (const AppError &error) {
                skipDamaged(error);
            }
        }
        return paths;
    });
}

DocumentPath StoreReader::storedPath(const QString &collection, const QString &documentId)
{
    try {
        return DocumentPath(CollectionPath::fromString(collection), documentId);
    } catch (const AppError &error) {
        // Turned into a data-loss error because skipDamaged rethrows every other kind, and one bad
        // stored path would then end the whole tree read.
        throw StoreError::dataLoss(QStringLiteral("A stored document has no valid path: ") + error.description());
    }
}

void StoreReader::skipDamaged(const AppError &error)
{
    if (!StoreError::is(error, StoreError::DataLoss))
        throw error;
    ConsoleLog::write(QStringLiteral("Left out of a read: ") + error.description());
}

} // namespace quorvel::store
