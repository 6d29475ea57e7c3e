// Single-document reads and writes: set, merge, update, add, delete, sources,
// persistence across reopening, and field transforms.

#include "StoreTest.h"

#include "platform/store/StoreFile.h"
#include "support/FileModes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <limits>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Exercises the reads and writes of one document through the public store calls, plus the size
// bound, document trees and field transforms. DocumentTest and TransformTest run their cases on
// both backends, while EmbeddedDocumentTest covers what depends on a local file or on rules run in
// the process. Most cases follow one path: put() lays down a known document, runTask() drives the
// call under test to its end, and read() fetches what was stored. Where a call must fail,
// errorOf() yields its error, and the document is often read again to show that the refused call
// changed nothing.
class DocumentTest : public StoreTestOnBothBackends
{
};
INSTANTIATE_ON_BOTH_STORE_BACKENDS(DocumentTest);

// What only the embedded store has: its file, and rules run in this program.
class EmbeddedDocumentTest : public StoreTest
{
};

TEST_P(DocumentTest, MissingDocumentReadsAsNotExisting)
{
    // A missing document is an ordinary result, not an error: the read succeeds, the data is empty
    // and the snapshot still carries the id that was asked for.
    const DocumentSnapshot snapshot = read("chatrooms/none");
    EXPECT_FALSE(snapshot.exists());
    EXPECT_TRUE(snapshot.data().empty());
    EXPECT_EQ(snapshot.id(), "none");
}

TEST_P(DocumentTest, SetReplacesAndMergeMergesMapsDeeply)
{
    put("users/u1",
        {{"name", "Ann"},
         {"settings", Map{{"theme", "dark"}, {"size", 12}}},
         {"tags", Array{"a", "b"}},
         {"gone", true}});
    // Merge descends into maps but not into arrays. In settings, size goes from 12 to 14, font is
    // added and theme stays, while tags becomes just "c" instead of joining the old list. Fields
    // the write does not name, such as gone, are kept, and an empty map is stored as a field of
    // its own.
    runTask(store().setDocument(
        "users/u1", {{"settings", Map{{"size", 14}, {"font", "serif"}}}, {"tags", Array{"c"}}, {"empty", Map{}}},
        SetMode::Merge));
    const Map expected{{"name", "Ann"},
                       {"settings", Map{{"theme", "dark"}, {"size", 14}, {"font", "serif"}}},
                       {"tags", Array{"c"}},
                       {"gone", true},
                       {"empty", Map{}}};
    EXPECT_TRUE(Value::identical(read("users/u1").data(), expected));

    // Without a mode the write replaces the whole document, so settings, tags and the other fields
    // must be gone afterwards.
    put("users/u1", {{"name", "Bea"}});
    EXPECT_TRUE(Value::identical(read("users/u1").data(), Map{{"name", "Bea"}}));
}

TEST_P(DocumentTest, MergeCreatesAMissingDocument)
{
    // Unlike updateDocument, which fails with NotFound on a missing document, a merging set
    // creates it.
    runTask(store().setDocument("users/new", {{"a", 1}}, SetMode::Merge));
    EXPECT_TRUE(Value::identical(read("users/new").data(), Map{{"a", 1}}));
}

TEST_P(DocumentTest, UpdateChangesDottedFieldsAndFailsWhenMissing)
{
    put("rooms/r", {{"title", "Old"}, {"meta", Map{{"a", 1}, {"b", 2}}}, {"flat", 5}});
    // A dotted key addresses one nested field: "meta.b" changes b and leaves a alone. Where the
    // parent is no map, it is replaced by one, so the 5 in flat gives way to a map holding only x.
    runTask(store().updateDocument("rooms/r", {{"meta.b", 3}, {"title", "New"}, {"flat.x", true}}));
    const Map expected{{"title", "New"}, {"meta", Map{{"a", 1}, {"b", 3}}}, {"flat", Map{{"x", true}}}};
    EXPECT_TRUE(Value::identical(read("rooms/r").data(), expected));

    const AppError error = errorOf(store().updateDocument("rooms/missing", {{"a", 1}}));
    EXPECT_EQ(error.code(), StoreError::NotFound);
    EXPECT_EQ(error.domain(), StoreError::domain());
    EXPECT_FALSE(read("rooms/missing").exists());
    // Two dots in a row leave an empty segment in the field path, which is refused although the
    // document exists.
    EXPECT_EQ(errorOf(store().updateDocument("rooms/r", {{"a..b", 1}})).code(), StoreError::InvalidArgument);
}

// A document holds at most 1 MiB, counted alike by both backends; a write
// that would pass it fails and leaves the document as it was, whichever
// way it grows.
TEST_P(DocumentTest, ADocumentHoldsAtMostOneMebibyte)
{
    // The letter is ASCII, so the number of characters is also the number of bytes counted. The
    // sums below rely on that.
    const auto text = [](qsizetype bytes) { return QString(bytes, QLatin1Char('x')); };
    const qsizetype textRoom = Value::mostDocumentBytes - 3; // {"t": <text>}: key 1+1, text n+1
    // Every kind of value beside a text that fills the rest: both backends
    // count each kind alike.
    const auto everyKind = [&](qsizetype over) {
        // The text starts out empty, so storedSize() gives the cost of everything else, including
        // the text's own key and overhead. The next step fills the remainder: with over at 0 the
        // document lands exactly on the bound, with 1 it is a single byte past it.
        Map document{{"i", 1},
                     {"d", 2.5},
                     {"ts", Timestamp(1, 2)},
                     {"z", Value()},
                     {"b", true},
                     {"a", Array{1, "ab"}},
                     {"m", Map{{"$k", Map{{"v", "w"}}}}},
                     {"t", ""}};
        document["t"] = text(Value::mostDocumentBytes - Value::storedSize(document) + over);
        return document;
    };
    const struct
    {
        const char *name;
        // A function instead of a finished map, so that each document of about a megabyte is built
        // only when its turn comes.
        std::function<Map()> document;
        bool fits;
    } cases[] = {
        {"a text that just fits",
         [&] {
             return Map{{"t", text(textRoom)}};
         },
         true},
        {"a text one byte over",
         [&] {
             return Map{{"t", text(textRoom + 1)}};
         },
         false},
        {"a text of two-byte letters one byte over",
         [&] {
             // Each of these letters takes two bytes in UTF-8. With a bound of 1048576, textRoom
             // is 1048573, and 524287 letters make 1048574 bytes, already one too many for the
             // text alone. A count of characters would see only half of that and let the document
             // through.
             return Map{{"t", QString((textRoom + 1) / 2, QChar(0xe9))}, {"x", true}};
         },
         false},
        {"every kind that just fits", [&] { return everyKind(0); }, true},
        {"every kind one byte over", [&] { return everyKind(1); }, false},
    };
    for (const auto &testCase : cases) {
        const Map document = testCase.document();
        // Checks the shared size count by itself first, so a failure shows whether the counting is
        // off or a backend does not enforce it.
        EXPECT_EQ(Value::storedSize(document) <= Value::mostDocumentBytes, testCase.fits) << testCase.name;
        // Every round starts from the same one-field document, so what a refused write leaves
        // behind is known.
        put("rooms/r", {{"kept", true}});
        // Both outcomes end in an expectation on fits: a write that succeeds must belong to a
        // fitting case, and one that throws to a case that is too large.
        try {
            runTask(store().setDocument("rooms/r", document));
            EXPECT_TRUE(testCase.fits) << testCase.name;
        } catch (const AppError &error) {
            EXPECT_FALSE(testCase.fits) << testCase.name;
            EXPECT_EQ(error.code(), StoreError::InvalidArgument) << testCase.name;
            EXPECT_TRUE(error.description().contains("more than 1 MiB")) << error.description().toStdString();
        }
        // A refused write must leave the single field "kept". An accepted document with every kind
        // of value shows its eight fields instead.
        EXPECT_EQ(read("rooms/r").data().size(), testCase.fits ? document.size() : 1u) << testCase.name;
    }
    // Growing by an update past the bound fails too.
    put("rooms/r", {{"t", text(textRoom - 8)}});
    // The stored text leaves 8 bytes free. The new value alone has 9 characters, so the sum passes
    // the bound although the update itself is tiny: the check has to look at the resulting
    // document, not at the fields sent.
    EXPECT_EQ(errorOf(store().updateDocument("rooms/r", {{"more", "123456789"}})).code(), StoreError::InvalidArgument);
    EXPECT_FALSE(read("rooms/r").data().contains("more"));
}

TEST_P(DocumentTest, AddCreatesDocumentsWithTwentyCharacterIds)
{
    const DocumentPath first = runTask(store().addDocument("users/u1/actionItems", {{"text", "one"}}));
    const DocumentPath second = runTask(store().addDocument("users/u1/actionItems", {{"text", "two"}}));
    // Anchored at both ends, so a longer id or one with a slash or other punctuation does not
    // match.
    const QRegularExpression idPattern("^[A-Za-z0-9]{20}$");
    EXPECT_TRUE(idPattern.match(first.documentId()).hasMatch()) << first.documentId().toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.collection().toString(), "users/u1/actionItems");
    EXPECT_EQ(*read(first.toString()).get("text"), Value("one"));
}

TEST_P(DocumentTest, DeleteRemovesTheDocumentAndItsIndexEntries)
{
    put("rooms/r", {{"kind", "x"}});
    runTask(store().deleteDocument("rooms/r"));
    // Deleting a document that never existed succeeds as well; runTask() would throw if it did
    // not.
    runTask(store().deleteDocument("rooms/never"));
    EXPECT_FALSE(read("rooms/r").exists());
    // The read above cannot reveal a leftover index entry. A query on the indexed field can,
    // because it might still find the deleted document through it.
    EXPECT_TRUE(idsOf(Query("rooms").whereEqualTo("kind", "x")).isEmpty());
}

TEST_P(DocumentTest, OnlyTheCacheSourceReportsFromCache)
{
    put("rooms/r", {{"a", 1}});
    EXPECT_TRUE(runTask(store().getDocument("rooms/r", Source::Cache)).metadata().fromCache);
    EXPECT_FALSE(runTask(store().getDocument("rooms/r", Source::Server)).metadata().fromCache);
    EXPECT_FALSE(runTask(store().getDocument("rooms/r")).metadata().fromCache);
    const QuerySnapshot cached = runTask(store().getDocuments(Query("rooms"), Source::Cache));
    EXPECT_TRUE(cached.metadata().fromCache);
    EXPECT_EQ(cached.size(), 1);
    // A one-off query has no earlier result to compare with, so its document is reported as added.
    EXPECT_EQ(describeChanges(cached), QStringList{"added:r@-1>0"});
    EXPECT_FALSE(runTask(store().getDocuments(Query("rooms"), Source::Server)).metadata().fromCache);
}

TEST_P(DocumentTest, TypedValuesSurviveReopening)
{
    // These values are easily bent by storage: 3 and 3.0 must stay an integer and a double, the
    // timestamp needs all nine decimal places, and the smallest 64-bit integer has no positive
    // counterpart, so code that negates it would overflow.
    const Map document{{"count", 3},
                       {"ratio", 3.0},
                       {"at", Timestamp(1767603600, 123456789)},
                       {"list", Array{1, 1.0, Array{Value()}, Map{{"k", "v"}}}},
                       {"big", std::numeric_limits<int64_t>::min()}};
    put("users/u1/recordings/r1", document);
    // Closing and opening again makes the read depend on what was persisted, not on anything the
    // first store kept in memory.
    reopen();
    const DocumentSnapshot snapshot = read("users/u1/recordings/r1");
    EXPECT_TRUE(Value::identical(snapshot.data(), document));
    EXPECT_EQ(snapshot.get("count")->type(), Value::Type::Integer);
    EXPECT_EQ(snapshot.get("ratio")->type(), Value::Type::Double);
    EXPECT_EQ(snapshot.get("at")->toTimestamp().nanoseconds(), 123456789);
}

TEST_F(EmbeddedDocumentTest, DatabaseWorkRunsOffTheMainThread)
{
    // Rules run on the worker next to the SQLite calls, so they show where
    // the store's I/O happens.
    struct ThreadRecordingRules : AccessRules
    {
        // Atomic because the rule writes it on the store's thread while the test reads it on its
        // own, and mutable because canRead() is const.
        mutable std::atomic<QThread *> thread{nullptr};
        bool canRead(const DocumentPath &, const Map *, const std::optional<QString> &,
                     const DocumentLookup &) const override
        {
            thread = QThread::currentThread();
            return true;
        }
        bool canWrite(const DocumentPath &, const Map *, const Map *, const std::optional<QString> &,
                      const DocumentLookup &) const override
        {
            return true;
        }
    };
    auto rules = std::make_shared<ThreadRecordingRules>();
    store().setAccessRules(rules);
    read("rooms/r");
    // Comes before the comparison because a rule that never ran would leave null, which also
    // differs from the current thread and would let the test pass for nothing.
    ASSERT_NE(rules->thread.load(), nullptr);
    EXPECT_NE(rules->thread.load(), QThread::currentThread());
}

TEST_F(EmbeddedDocumentTest, TheApplicationsStoreLivesInTheDataFolder)
{
    DocumentStore application;
    EXPECT_EQ(application.databasePath(), dataFolder() + "/store.sqlite");
    runTask(application.setDocument("users/u1", {{"name", "Ann"}}));
    EXPECT_EQ(*read("users/u1").get("name"), Value("Ann")); // the fixture's store opens the same file
}

// A coroutine that outlives the store it awaits stops there: its call fails
// instead of handing it back as if the store were still open.
TEST_F(EmbeddedDocumentTest, CallsStillAwaitedWhenTheStoreClosesFailAsUnavailable)
{
    put("rooms/r", {{"title", "Weekly"}});
    WriteBatch batch = store().batch();
    batch.setDocument("rooms/b", {{"title", "Daily"}});
    std::vector<std::pair<const char *, QCoro::Task<>>> calls;
    // Wraps a task of any result type into one without a result, so that reads, queries and trees
    // fit in the same vector as the writes. The task is taken by value and so lives in the
    // coroutine's own frame, as it must to outlast this statement.
    const auto ignoringResult = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    calls.emplace_back("read", ignoringResult(store().getDocument("rooms/r")));
    calls.emplace_back("query", ignoringResult(store().getDocuments(Query("rooms"))));
    calls.emplace_back("tree", ignoringResult(store().getDocumentTree("rooms/r")));
    calls.emplace_back("set", store().setDocument("rooms/s", {{"title", "Monthly"}}));
    calls.emplace_back("batch", batch.commit());
    // All five calls have been made but none has been awaited to its end. The errors are collected
    // only after the store is gone.
    closeStore();
    for (auto &[name, call] : calls)
        EXPECT_TRUE(StoreError::is(errorOf(std::move(call)), StoreError::Unavailable)) << name;
}

TEST_F(EmbeddedDocumentTest, UnopenableFileFailsOperationsInsteadOfCrashing)
{
    // Stands outside the try block: constructing a store on an unusable path must not throw, and
    // the failure has to arrive through the first operation.
    DocumentStore broken(documentsFolder()); // a folder, not a file
    try {
        runTask(broken.getDocument("rooms/r"));
        ADD_FAILURE() << "read from a folder";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), StoreError::domain());
    }
}

// The user's own link at the store file's place (a dotfiles manager's): the
// store opens the file it names and leaves the link. A link to anything else is refused, naming it.
TEST_F(EmbeddedDocumentTest, TheUsersOwnLinkToTheFileIsUsedAndKept)
{
    put("rooms/r", {{"title", "Weekly"}});
    // The store is closed before its file is moved, so no open connection still holds the file
    // under its old place.
    closeStore();
    const QString target = dataFolder() + "/dotfiles/store.sqlite";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    ASSERT_TRUE(QFile::rename(databasePath(), target));
    // Group read access is added on purpose. The mode of 0600 expected below then shows that
    // opening through the link tightens the target's permissions.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(target, databasePath()));

    reopen();
    EXPECT_EQ(*read("rooms/r").get("title"), Value("Weekly"));
    put("rooms/s", {{"title", "Daily"}});
    closeStore();

    EXPECT_EQ(QFileInfo(databasePath()).symLinkTarget(), target) << "the link is kept";
    EXPECT_EQ(modeOf(target), 0600);
    reopen();
    EXPECT_EQ(*read("rooms/s").get("title"), Value("Daily"));

    for (const ForeignTarget kind : everyForeignTarget) {
        SCOPED_TRACE(nameOf(kind));
        // Each kind gets a path of its own, so a link planted in one round is not in the way of
        // the next.
        const QString refused = dataFolder() + QStringLiteral("/refused-%1.sqlite").arg(int(kind));
        const QString foreign = plantLinkTo(kind, refused);
        if (foreign.isEmpty())
            continue; // another user's file needs root
        try {
            StoreFile file(refused);
            ADD_FAILURE() << "opened";
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), StoreError::domain());
            EXPECT_TRUE(error.description().contains(refused)) << error.description().toStdString();
        }
        // Refusing must not remove or redirect the link either.
        EXPECT_EQ(QFileInfo(refused).symLinkTarget(), foreign);
    }
}

QStringList pathsOf(const std::vector<DocumentPath> &paths)
{
    QStringList strings;
    for (const DocumentPath &path : paths)
        strings.append(path.toString());
    return strings;
}

TEST_P(DocumentTest, ADocumentTreeHoldsEveryDocumentBelowItAndNothingBeside)
{
    // The neighbours are chosen to catch a plain prefix match: "users/u10" and "users/u1x" both
    // begin with "users/u1" yet are other documents. In the branch "tasks/t/terms/x" the document
    // "tasks/t" does not exist, and the one below it must still be found.
    for (const char *path : {"users/u1", "users/u1/contacts/c1", "users/u1/contacts/c2", "users/u1/tasks/t/terms/x",
                             "users/u10", "users/u10/contacts/c1", "users/u1x/contacts/c1", "users/u0/a/b"})
        put(path, {{"a", 1}});
    // A branch whose top document does not exist still lists what lies below.
    put("messages/u1/chat/m1", {{"a", 1}});

    EXPECT_EQ(pathsOf(runTask(store().getDocumentTree("users/u1"))),
              (QStringList{"users/u1", "users/u1/contacts/c1", "users/u1/contacts/c2", "users/u1/tasks/t/terms/x"}));
    EXPECT_EQ(pathsOf(runTask(store().getDocumentTree("messages/u1"))), QStringList{"messages/u1/chat/m1"});
    EXPECT_TRUE(runTask(store().getDocumentTree("users/nobody")).empty());
    // A path with one segment names a collection, and a tree has to start at a document.
    EXPECT_EQ(errorOf(store().getDocumentTree("users")).code(), StoreError::InvalidArgument);
}

class TransformTest : public StoreTestOnBothBackends
{
};
INSTANTIATE_ON_BOTH_STORE_BACKENDS(TransformTest);

TEST_P(TransformTest, IncrementKeepsIntegersAndCountsMissingAsZero)
{
    const int64_t maxInt = std::numeric_limits<int64_t>::max();
    const struct
    {
        // Null serves here as a marker and is never written: the loop leaves the field out
        // instead.
        Value stored; // null: field absent
        Value amount;
        Value expected;
    } cases[] = {
        {Value(5), Value(2), Value(7)}, {Value(5), Value(0.5), Value(5.5)},    {Value(1.5), Value(1), Value(2.5)},
        {Value(), Value(3), Value(3)},  {Value("text"), Value(-1), Value(-1)}, {Value(maxInt), Value(1), Value(maxInt)},
    };
    // Integers stay integers, as in 5 + 2 = 7, and a double on either side makes the result a
    // double, as in 5 + 0.5 = 5.5. A missing field or a text counts as 0, so "text" with -1 gives
    // -1. At the largest integer the sum stays there instead of wrapping round to a negative
    // number.
    for (const auto &testCase : cases) {
        Map document{{"other", 1}};
        if (!testCase.stored.isNull())
            document["n"] = testCase.stored;
        put("rooms/r", document);
        runTask(store().updateDocument("rooms/r", {}, {FieldTransform::increment("n", testCase.amount)}));
        const DocumentSnapshot snapshot = read("rooms/r");
        const Value *result = snapshot.get("n");
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(Value::identical(*result, testCase.expected))
            << Value::typeName(result->type()).toStdString() << " from "
            << Value::typeName(testCase.stored.type()).toStdString();
    }
}

TEST_P(TransformTest, ArrayUnionAndRemoveCompareByValue)
{
    put("rooms/r", {{"ids", Array{"a", "b", 1}}, {"notList", 5}});
    // Both transforms on ids take effect in one update. The union adds only "c", once, because "b"
    // is there already and 1.0 equals the stored 1, which keeps its integer type; the removal then
    // takes "a" out. A union on the number 5 starts a new list, and a removal from a missing field
    // leaves an empty one.
    runTask(store().updateDocument(
        "rooms/r", {},
        {FieldTransform::arrayUnion("ids", Array{"b", "c", "c", 1.0}), FieldTransform::arrayRemove("ids", Array{"a"}),
         FieldTransform::arrayUnion("notList", Array{"x"}), FieldTransform::arrayRemove("missing", Array{"x"})}));
    const DocumentSnapshot snapshot = read("rooms/r");
    EXPECT_TRUE(Value::identical(*snapshot.get("ids"), Array{"b", 1, "c"}));
    EXPECT_TRUE(Value::identical(*snapshot.get("notList"), Array{"x"}));
    EXPECT_TRUE(Value::identical(*snapshot.get("missing"), Array{}));
}

TEST_P(TransformTest, ServerTimestampIsTheStoreClockAtCommit)
{
    clock().advance(1500ms);
    runTask(store().setDocument("rooms/r", {{"title", "T"}}, SetMode::Merge,
                                {FieldTransform::serverTimestamp("meta.updatedAt")}));
    // Reading the clock after the commit works because the test clock moves only when advanced.
    // Its 1.5 s step gives the half second expected below, so a timestamp cut to whole seconds
    // would fail.
    const Timestamp expected = Timestamp::fromTimePoint(clock().now());
    EXPECT_EQ(read("rooms/r").get("meta.updatedAt")->toTimestamp(), expected);
    EXPECT_EQ(expected.seconds(), 1767603601);
    EXPECT_EQ(expected.nanoseconds(), 500'000'000);
}

TEST_P(TransformTest, TransformsWorkInBatchesAndRejectBadOperands)
{
    put("rooms/r", {{"messageCount", 2}});
    auto batch = store().batch();
    batch.updateDocument("rooms/r", {{"summary", "S"}}, {FieldTransform::increment("messageCount", -1)});
    // Transforms apply on top of the data written with them: the replaced document has no
    // messageCount, so the count starts at 0 and becomes 1. In the other document 2 - 1 also gives
    // 1.
    batch.setDocument("rooms/s", {{"x", 1}}, SetMode::Replace, {FieldTransform::increment("messageCount", 1)});
    runTask(batch.commit());
    EXPECT_EQ(*read("rooms/r").get("messageCount"), Value(1));
    EXPECT_EQ(*read("rooms/s").get("messageCount"), Value(1));

    // The operand must be a number. A text is refused even if it spells one, although a stored
    // text merely counts as 0.
    EXPECT_EQ(errorOf(store().updateDocument("rooms/r", {}, {FieldTransform::increment("messageCount", "1")})).code(),
              StoreError::InvalidArgument);
    EXPECT_EQ(errorOf(store().updateDocument("rooms/r", {}, {FieldTransform::serverTimestamp("a..b")})).code(),
              StoreError::InvalidArgument);
}

} // namespace
