// Queries: filters, "in" limits, order with ties by id, limits, missing
// fields, the cross-type order, and the planner's choice of index.

#include "StoreTest.h"

#include "platform/store/internal/QueryPlanner.h"

#include <sqlite3.h>

#include <limits>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// The rooms differ in type as much as in value: n is an integer, a double, a string or absent, and
// tags is an array, an empty array, a plain string or absent. A filter that mixes up types
// therefore returns a wrong id.
class QueryTest : public StoreTestOnBothBackends
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as store() is used right after it.
        StoreTest::SetUp();
        auto batch = store().batch();
        batch.setDocument("rooms/a", {{"n", 1}, {"tags", Array{"x", "y"}}, {"kind", "t"}, {"meta", Map{{"o", "u1"}}}});
        batch.setDocument("rooms/b", {{"n", 2.5}, {"tags", Array{"y"}}, {"kind", "t"}, {"meta", Map{{"o", "u2"}}}});
        batch.setDocument("rooms/c", {{"n", 2}, {"tags", Array{}}, {"kind", "d"}});
        batch.setDocument("rooms/d", {{"n", "2"}, {"kind", "t"}});
        batch.setDocument("rooms/e", {{"n", 1.0}, {"kind", ""}});
        batch.setDocument("rooms/f", {{"tags", "y"}});
        batch.setDocument("other/a", {{"n", 1}, {"kind", "t"}});
        runTask(batch.commit());
    }
};
INSTANTIATE_ON_BOTH_STORE_BACKENDS(QueryTest);

// Filters compare within one type, and a missing field matches none of these. For n > 1, b (2.5)
// and c (2) match; a and e equal 1, d holds the string "2" and f has no n. In the combined case
// tags leaves a and b, as f's tags is a string and not an array; both are of kind t, and n < 2
// then drops b.
TEST_P(QueryTest, FiltersMatchLikeAHostedDocumentDatabase)
{
    const Query rooms("rooms");
    const struct
    {
        const char *name;
        Query query;
        QStringList expected;
    } cases[] = {
        {"equality compares numbers by value", rooms.whereEqualTo("n", 1), {"a", "e"}},
        {"equality never crosses types", rooms.whereEqualTo("n", "2"), {"d"}},
        {"array-contains looks inside arrays only", rooms.whereArrayContains("tags", "y"), {"a", "b"}},
        {"greater-than stays within numbers", rooms.whereGreaterThan("n", 1), {"b", "c"}},
        {"greater-or-equal", rooms.whereGreaterThanOrEqualTo("n", 2), {"b", "c"}},
        {"less-than", rooms.whereLessThan("n", 2), {"a", "e"}},
        {"less-or-equal", rooms.whereLessThanOrEqualTo("n", 2), {"a", "c", "e"}},
        {"string range excludes other types", rooms.whereGreaterThan("kind", ""), {"a", "b", "c", "d"}},
        {"in on a field", rooms.whereIn("kind", Array{"d", ""}), {"c", "e"}},
        {"in on document ids", rooms.whereDocumentIdIn({"c", "a", "zz"}), {"a", "c"}},
        {"nested field", rooms.whereEqualTo("meta.o", "u2"), {"b"}},
        {"combined filters",
         rooms.whereArrayContains("tags", "y").whereEqualTo("kind", "t").whereLessThan("n", 2),
         {"a"}},
        {"range on two sides", rooms.whereGreaterThan("n", 1).whereLessThan("n", 2.5), {"c"}},
        {"collection boundary", Query("other").whereEqualTo("kind", "t"), {"a"}},
        {"unknown collection", Query("nothing"), {}},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(idsOf(testCase.query), testCase.expected) << testCase.name;
}

TEST_P(QueryTest, OrderByBreaksTiesByIdAndLeavesOutMissingFields)
{
    // Rooms a (1) and e (1.0) tie and fall back to the id, then come c (2) and b (2.5). The string
    // "2" of d sorts after every number, and f, without n, is left out.
    EXPECT_EQ(idsOf(Query("rooms").orderBy("n")), (QStringList{"a", "e", "c", "b", "d"}));
    // The tie is reversed too: the id follows the direction of the order, so e comes before a.
    EXPECT_EQ(idsOf(Query("rooms").orderBy("n", Query::Direction::Descending)), (QStringList{"d", "b", "c", "e", "a"}));
    EXPECT_EQ(idsOf(Query("rooms").orderBy("n").limit(2)), (QStringList{"a", "e"}));
    // The empty kind of e is first, then "d" of c. Within "t", n descends from the string of d
    // through 2.5 of b to 1 of a.
    EXPECT_EQ(idsOf(Query("rooms").orderBy("kind").orderBy("n", Query::Direction::Descending)),
              (QStringList{"e", "c", "d", "b", "a"}));
    EXPECT_EQ(idsOf(Query("rooms").whereEqualTo("kind", "t").orderBy("n").limit(1)), QStringList{"a"});
    EXPECT_EQ(idsOf(Query("rooms").limit(3)), (QStringList{"a", "b", "c"}));
}

TEST_P(QueryTest, OrderFollowsTheCrossTypeOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto batch = store().batch();
    const std::pair<const char *, Value> values[] = {
        {"map", Map{{"k", 1}}}, {"array", Array{1}}, {"string", "s"}, {"time", Timestamp(5, 0)},
        {"big", 3.5},           {"small", -7},       {"bool", false}, {"null", Value()},
        {"nan", nan},           {"true", true},
    };
    for (const auto &[id, value] : values)
        batch.setDocument(QStringLiteral("mixed/") + id, {{"v", value}});
    // Has no v, so it must be missing from each result below, unlike the document whose v is an
    // explicit null.
    batch.setDocument("mixed/absent", {{"w", 1}});
    runTask(batch.commit());
    // Types come in a fixed order, and values are compared only within their type. NaN counts as a
    // number below all others, and integers and doubles share one scale: -7 is before 3.5.
    const QStringList ascending{"null", "bool", "true", "nan", "small", "big", "time", "string", "array", "map"};
    EXPECT_EQ(idsOf(Query("mixed").orderBy("v")), ascending);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(idsOf(Query("mixed").orderBy("v", Query::Direction::Descending).limit(10)), descending);
    EXPECT_EQ(idsOf(Query("mixed").whereEqualTo("v", Value())), QStringList{"null"});
    // NaN matches NaN here, although C++'s own == says that they differ.
    EXPECT_EQ(idsOf(Query("mixed").whereEqualTo("v", nan)), QStringList{"nan"});
}

TEST_P(QueryTest, LongValuesBeyondTheIndexKeySizeStillMatchExactly)
{
    // The three texts are alike for 300 characters and differ only in the 301st. An index key cut
    // off before that is the same for all of them, so the full value has to decide both matches
    // and order.
    const QString prefix(300, QLatin1Char('p'));
    put("long/a", {{"text", prefix + "a"}});
    put("long/b", {{"text", prefix + "b"}});
    put("long/c", {{"text", prefix + "c"}});
    EXPECT_EQ(idsOf(Query("long").whereEqualTo("text", prefix + "b")), QStringList{"b"});
    EXPECT_EQ(idsOf(Query("long").whereGreaterThan("text", prefix + "a")), (QStringList{"b", "c"}));
    EXPECT_EQ(idsOf(Query("long").orderBy("text", Query::Direction::Descending).limit(2)), (QStringList{"c", "b"}));
}

TEST_P(QueryTest, InvalidQueriesFailWithInvalidArgument)
{
    Array eleven;
    for (int i = 0; i < 11; ++i)
        eleven.emplace_back(i);
    QStringList elevenIds;
    for (int i = 0; i < 11; ++i)
        elevenIds.append(QString::number(i));
    const Query rooms("rooms");
    // Building these queries throws nothing; each one fails when it is run. Null and NaN are
    // refused as range bounds only: equality with them is valid.
    const Query invalid[] = {
        rooms.whereIn("n", Array{}),
        rooms.whereIn("n", eleven),
        rooms.whereDocumentIdIn({}),
        rooms.whereDocumentIdIn(elevenIds),
        rooms.whereDocumentIdIn({"a/b"}),
        rooms.whereGreaterThan("n", Value()),
        rooms.whereLessThan("n", std::numeric_limits<double>::quiet_NaN()),
        rooms.whereEqualTo("a..b", 1),
        rooms.orderBy(""),
        rooms.limit(0),
    };
    for (const Query &query : invalid)
        EXPECT_EQ(errorOf(store().getDocuments(query)).code(), StoreError::InvalidArgument);
    // The other side of the bound: ten values are accepted where eleven are not.
    Array ten(eleven.begin(), eleven.begin() + 10);
    EXPECT_NO_THROW(runTask(store().getDocuments(rooms.whereIn("n", ten))));
}

TEST_P(QueryTest, TablesOfOtherLayersInTheSameFileStayInvisible)
{
    if (GetParam() == StoreBackendKind::Server)
        GTEST_SKIP() << "the server keeps no other layer's tables beside the documents";
    // An accounts layer keeps its own table in the store's file.
    sqlite3 *database = nullptr;
    // A direct SQLite connection of the test's own, beside the store's open one. Its row has kind
    // 't', so it would show up below if collections were looked up as tables of the same name.
    ASSERT_EQ(sqlite3_open(store().databasePath().toUtf8().constData(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database,
                           "CREATE TABLE accounts (uid TEXT PRIMARY KEY, kind TEXT);"
                           "INSERT INTO accounts VALUES ('a', 't');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);

    EXPECT_EQ(store().databasePath(), databasePath());
    EXPECT_TRUE(idsOf(Query("accounts")).isEmpty());
    EXPECT_EQ(idsOf(Query("rooms").whereEqualTo("kind", "d")), QStringList{"c"});
    // A collection may share its name with the foreign table: the query finds x, stored as a
    // document, and not the table's row a.
    put("accounts/x", {{"kind", "t"}});
    EXPECT_EQ(idsOf(Query("accounts").whereEqualTo("kind", "t")), QStringList{"x"});
}

// The planner, with made-up index statistics.
QString planFor(const Query &query, std::map<QString, int64_t> counts = {})
{
    // The planner asks the callback how many index entries a candidate has. The callback answers
    // from counts, so the choice can be tested without a database.
    return QueryPlanner::plan(query,
                              [&](const QueryPlan &candidate, int64_t cap) {
                                  EXPECT_LE(cap, QueryPlanner::countCap);
                                  // A field without a given count is 0, and no answer exceeds the
                                  // cap the planner asked with.
                                  return std::min(counts[candidate.field], cap);
                              })
        .describe();
}

TEST(QueryPlannerTest, UsesTheIndexWheneverAFilterCan)
{
    const Query rooms("chatrooms");
    const Query recordings = rooms.whereArrayContains("participantIds", "u1")
                                 .whereGreaterThan("recordingId", "")
                                 .orderBy("createdAt", Query::Direction::Descending)
                                 .limit(20);
    // The array filter picks the index. Its entries do not come in createdAt order, so a sort is
    // needed as well; the range on recordingId is left to be checked on the documents found.
    EXPECT_EQ(planFor(recordings), "index lookup: participantIds (array element), sorted by createdAt, stops at limit");
    EXPECT_EQ(planFor(rooms.whereEqualTo("a", 1).orderBy("b")), "index lookup: a, sorted by b");
    // With two usable equality filters the smaller count wins: 20 for b beats 500 for a, while in
    // the next case 5 for a beats 20 for b.
    EXPECT_EQ(planFor(rooms.whereEqualTo("a", 1).whereEqualTo("b", 2), {{"a", 500}, {"b", 20}}), "index lookup: b");
    EXPECT_EQ(planFor(rooms.whereEqualTo("a", 1).whereEqualTo("b", 2), {{"a", 5}, {"b", 20}}), "index lookup: a");
    // Named ids win over a field's index.
    EXPECT_EQ(planFor(rooms.whereEqualTo("a", 1).whereDocumentIdIn({"x"})), "document ids");
    EXPECT_EQ(planFor(rooms.whereGreaterThan("a", 1)), "index lookup: a");
    // A range and an order on the same field share one walk of its index: entries come out sorted,
    // so it can end at the limit. Without the order, as just above, the plan is a plain lookup.
    EXPECT_EQ(planFor(rooms.whereGreaterThan("a", 1).orderBy("a").limit(5)), "ordered index walk: a, stops at limit");
    EXPECT_EQ(planFor(rooms.orderBy("createdAt").limit(5)), "ordered index walk: createdAt, stops at limit");
    EXPECT_EQ(planFor(rooms.orderBy("a").orderBy("b").limit(5)), "ordered index walk: a, stops at limit");
    // Without a limit the walk has no early end; the descending order does not change the plan's
    // description.
    EXPECT_EQ(planFor(rooms.orderBy("a", Query::Direction::Descending)), "ordered index walk: a");
    EXPECT_EQ(planFor(rooms.whereEqualTo("meta.owner", 1)), "index lookup: meta.owner");
    // With neither filter nor order there is no field whose index could help, so the collection
    // itself is scanned.
    EXPECT_EQ(planFor(rooms.limit(3)), "collection scan, stops at limit");
    EXPECT_EQ(planFor(rooms), "collection scan");
}

} // namespace
