// ActionItemService against the real store with the application's access
// rules: ann is a real account (the static operations ask the authentication
// client who is signed in; an instance is made for ann's uid, as her session
// makes it) in chat c1 with the AI, bob and carl.

#include "ChatRoomTest.h"

#include "models/ActionItem.h"
#include "platform/store/StoreError.h"
#include "platform/system/ErrorDomains.h"
#include "services/ActionItemError.h"
#include "services/ActionItemService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString noUserText = QStringLiteral("No user is currently signed in");
const QString cacheKey = QString::fromLatin1(ActionItemService::cacheKey);
const QString cacheOwnerKey = QString::fromLatin1(ActionItemService::cacheOwnerKey);

// `second` is an offset that gives items a known order: with 2 the item dates from 1'700'000'002
// and sorts as newer than one made with 1. Both dates start equal, so a later change of updatedAt
// shows.
ActionItem makeItem(const QString &id, const QString &chatId, int second, const QStringList &sharedWith = {})
{
    ActionItem item;
    item.id = id;
    item.recordingId = QStringLiteral("rec");
    item.chatId = chatId;
    item.text = QStringLiteral("Task ") + id;
    item.createdAt = item.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + second, Qt::UTC);
    item.sharedWith = sharedWith;
    return item;
}

// A store whose reads are refused for good (a listener gives up on such an
// answer; one it may outlive, such as a lost server, it waits through) and
// that refuses every write.
class BrokenStoreRules : public store::AccessRules
{
public:
    bool canRead(const store::DocumentPath &, const store::Map *, const std::optional<QString> &,
                 const store::DocumentLookup &) const override
    {
        // Throwing here, while canWrite returns false, gives the two refusals different codes: the
        // live query test sees InvalidArgument and the toggle test sees PermissionDenied.
        throw store::StoreError::invalidArgument(QStringLiteral("unreadable"));
    }
    bool canWrite(const store::DocumentPath &, const store::Map *, const store::Map *, const std::optional<QString> &,
                  const store::DocumentLookup &) const override
    {
        return false;
    }
};

// Order and duplicates are kept, so comparing the result checks the sorting and repeated elements
// as well as which items are there.
QStringList idsOf(const QList<ActionItem> &items)
{
    QStringList ids;
    for (const ActionItem &item : items)
        ids.append(item.id);
    return ids;
}

// Signs ann in, puts her in a room with the others, and offers two ways to prepare a test:
// documents written straight to the store and a list written to the preferences. The service is
// made on first request, so both can be in place before it starts.
class ActionItemServiceTest : public ChatRoomTest
{
protected:
    void SetUp() override
    {
        ChatRoomTest::SetUp();
        // `ann` holds the account's uid, not the name. The paths, the cache owner and the service
        // are all built from it, so it has to be set before any helper is used.
        ann = createAccount(QStringLiteral("Ann"));
        putRoom(QStringLiteral("c1"), {ann, ai(), QStringLiteral("bob"), QStringLiteral("carl")});
    }

    // Writes past the service, so a test can set up the store without going through the code it
    // checks.
    void putItem(const ActionItem &item)
    {
        put(QStringLiteral("users/%1/actionItems/%2").arg(ann, item.id), item.encode());
    }
    // Reads as whoever is signed in at the moment. The access rules apply, which is why the tests
    // read bob's and carl's copies inside as().
    ActionItem stored(const QString &holder, const QString &id)
    {
        return ActionItem::decode(read(QStringLiteral("users/%1/actionItems/%2").arg(holder, id)).data());
    }
    // Items and owner are stored under separate keys, and both must be written: the owner decides
    // whether the service shows the items at all.
    void putCache(const QList<ActionItem> &items, const QString &owner)
    {
        environment().preferences().setValue(cacheKey, QString::fromUtf8(ActionItem::encodeJsonArray(items)));
        environment().preferences().setValue(cacheOwnerKey, owner);
    }
    // Ann's service, started from a cache of hers that holds `items`.
    ActionItemService &serviceWithCache(const QList<ActionItem> &items)
    {
        // The cache goes in before the first call of service(), which makes the instance. Later
        // calls return that same instance, so a test that needs another start from the cache
        // builds its own.
        putCache(items, ann);
        return service();
    }
    ActionItemService &service()
    {
        if (!m_service)
            m_service = std::make_unique<ActionItemService>(ann, services().store());
        return *m_service;
    }

    QString ann;

private:
    std::unique_ptr<ActionItemService> m_service;
};

// No account is created here, so the operations that ask the authentication client for the user
// find none.
class ActionItemServiceWithoutUserTest : public ChatRoomTest
{
};

TEST_F(ActionItemServiceWithoutUserTest, EveryOperationForWhoeverIsSignedInFails)
{
    const ActionItem item = makeItem("i1", "c1", 1);
    // The operations run while this list is built. The loop then only compares, and names the
    // operation in each failure message.
    const std::vector<std::pair<const char *, AppError>> failures = {
        {"save", errorOf(ActionItemService::saveActionItems(services().store(), services().authClient(), {item}))},
        {"fetch",
         errorOf(
             ActionItemService::fetchActionItemsForChat(services().store(), services().authClient(), std::nullopt))},
        {"share",
         errorOf(ActionItemService::shareActionItems(services().store(), services().authClient(), "c1", {"bob"}))},
    };
    for (const auto &[operation, error] : failures) {
        EXPECT_EQ(error.domain(), errorDomain::actionItem) << operation;
        EXPECT_EQ(error.description(), noUserText) << operation;
    }
}

// The own items first, naming ann alone; then each other holder's copies
// in a commit that names them in ann's copies: ann's list records only the
// copies that were written.
TEST_F(ActionItemServiceTest, SavingStoresTheOwnItemsInOneCommitThenEachHoldersCopiesInOneCommit)
{
    // Recording starts after SetUp, so the commits that made the account and the room are not
    // counted.
    recordCommits();
    runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), {}));
    EXPECT_TRUE(commits.empty());
    runTask(ActionItemService::saveActionItems(services().store(), services().authClient(),
                                               {makeItem("i0", "c1", 0, {ann})}));
    EXPECT_EQ(commits.size(), 1u); // shared with nobody else: no copies
    commits.clear();

    const ActionItem first = makeItem("i1", "c1", 1, {ann, "bob"});
    const ActionItem second = makeItem("i2", "c1", 2, {ann, "carl"});
    runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), {first, second}));
    // One commit stores ann's two items, then bob and carl get one each: 1 + 2 = 3. The count
    // grows with the holders and not with the items.
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"set users/" + ann + "/actionItems/i1", "set users/" + ann + "/actionItems/i2"}));
    EXPECT_EQ(describe(commits[1]),
              (QStringList{"create users/bob/actionItems/i1", "update users/" + ann + "/actionItems/i1"}));
    EXPECT_EQ(describe(commits[2]),
              (QStringList{"create users/carl/actionItems/i2", "update users/" + ann + "/actionItems/i2"}));
    // The item was first stored with ann alone in sharedWith, and bob's commit added him. Equality
    // with the original shows that the list is complete again at the end.
    EXPECT_EQ(stored(ann, "i1"), first);
    EXPECT_EQ(stored(ann, "i2"), second);
    as("carl", [&] { EXPECT_EQ(stored("carl", "i2"), second); });
}

// bob's copy cannot be written the first time (he is not in the chat yet):
// ann's item does not name him, and sharing again once he takes part gives
// it to him; carl's copy is written either way.
TEST_F(ActionItemServiceTest, AHolderWhoseCopyFailedGetsItWhenSharedAgain)
{
    putRoom(QStringLiteral("c2"), {ann, ai(), QStringLiteral("carl")});
    const ActionItem item = makeItem("i1", "c2", 1, {ann, "bob", "carl"});
    // The caller gets the error although ann's item and carl's copy were stored. A failed save can
    // therefore have done part of its work, and the item's sharedWith tells which part.
    EXPECT_EQ(errorOf(ActionItemService::saveActionItems(services().store(), services().authClient(), {item})).code(),
              store::StoreError::PermissionDenied);
    // bob's absence from this list is what marks his copy as still owed when the item is shared
    // again.
    EXPECT_EQ(stored(ann, "i1").sharedWith, (QStringList{ann, "carl"}));
    as("carl", [&] { EXPECT_TRUE(exists("users/carl/actionItems/i1")); });

    // Only the participants change here. That lets bob's copy through the access rules without
    // touching ann's item.
    runTask(services().store().updateDocument(
        "chatrooms/c2", {{"participantIds", store::Array{ann, ai(), QStringLiteral("carl"), QStringLiteral("bob")}}}));
    runTask(ActionItemService::shareActionItems(services().store(), services().authClient(), "c2", {"bob", "carl"}));
    // carl is already named and keeps his place, while bob is appended after him. The order is
    // therefore ann, carl, bob, although the call asked for bob first.
    EXPECT_EQ(stored(ann, "i1").sharedWith, (QStringList{ann, "carl", "bob"}));
    as("bob", [&] { EXPECT_EQ(stored("bob", "i1").sharedWith, (QStringList{ann, "carl", "bob"})); });
}

// bob already holds a copy that ann's item does not name (her other
// computer shared it, or an earlier version did): sharing again keeps his
// copy as it is, counts it as held, and still gives carl his.
TEST_F(ActionItemServiceTest, AnOlderCopyCountsAsHeldAndHoldsBackNobodyElses)
{
    const ActionItem item = makeItem("i1", "c1", 1, {ann});
    putItem(item);
    ActionItem older = item;
    // The changed text makes an overwrite visible, since a fresh copy of ann's item would read
    // "Task i1".
    older.text = QStringLiteral("As bob keeps it");
    older.sharedWith = {ann, "bob"};
    as("bob", [&] { put("users/bob/actionItems/i1", older.encode()); });

    runTask(ActionItemService::shareActionItems(services().store(), services().authClient(), "c1", {"bob", "carl"}));
    EXPECT_EQ(stored(ann, "i1").sharedWith, (QStringList{ann, "bob", "carl"}));
    // The whole item is compared, so bob's copy also keeps its old sharedWith of ann and himself
    // and does not learn of carl.
    as("bob", [&] { EXPECT_EQ(stored("bob", "i1"), older); });
    // carl's text comes from ann's item, not from the copy that bob holds.
    as("carl", [&] { EXPECT_EQ(stored("carl", "i1").text, item.text); });
    // Again: nothing is owed, nothing is written.
    recordCommits();
    runTask(ActionItemService::shareActionItems(services().store(), services().authClient(), "c1", {"bob", "carl"}));
    EXPECT_TRUE(commits.empty());
}

TEST_F(ActionItemServiceTest, AnItemWhoseIdIsNoPathSegmentIsRefusedBeforeAnythingIsWritten)
{
    recordCommits();
    // The valid item comes first on purpose. With no commit recorded, the second id must have been
    // checked before the first item was stored.
    const AppError error = errorOf(ActionItemService::saveActionItems(
        services().store(), services().authClient(), {makeItem("i1", "c1", 1), makeItem("../i2", "c1", 2)}));
    EXPECT_EQ(error.code(), store::StoreError::InvalidArgument);
    EXPECT_TRUE(commits.empty());
    // A slash would split the id into two path segments and lead to another place in the store, so
    // deleting refuses it just as saving does.
    EXPECT_EQ(errorOf(service().deleteActionItem(makeItem("a/b", "c1", 1))).code(), store::StoreError::InvalidArgument);
}

TEST_F(ActionItemServiceTest, FetchingReadsTheChatsItemsNewestFirstAndSkipsWhatDoesNotDecode)
{
    for (const ActionItem &item : {makeItem("i1", "c1", 1), makeItem("i2", "c9", 2), makeItem("i3", "c1", 3)})
        putItem(item);
    // This document names chat c1 and has a date, but it lacks fields such as the text and the
    // recording. It is left out because it does not decode, not because it belongs to another
    // chat.
    put("users/" + ann + "/actionItems/broken", {{"id", "broken"}, {"chatId", "c1"}, {"createdAt", now()}});
    EXPECT_EQ(
        idsOf(runTask(ActionItemService::fetchActionItemsForChat(services().store(), services().authClient(), "c1"))),
        (QStringList{"i3", "i1"}));
    // Without a chat id the item of c9 comes too, in its place by date: seconds 3, 2, 1 give i3,
    // i2, i1.
    EXPECT_EQ(idsOf(runTask(ActionItemService::fetchActionItemsForChat(services().store(), services().authClient(),
                                                                       std::nullopt))),
              (QStringList{"i3", "i2", "i1"}));
}

TEST_F(ActionItemServiceTest, TheLiveQueryPublishesEveryDeliveryAndKeepsItInTheCache)
{
    // A cache with one undecodable element gives an empty list at start.
    environment().preferences().setValue(cacheKey, R"([{"id": "old"}])");
    // The owner is ann, so the empty list below comes from the element that does not decode and
    // not from a cache of someone else's.
    environment().preferences().setValue(cacheOwnerKey, ann);
    ActionItemService &service = this->service();
    EXPECT_TRUE(service.actionItems().isEmpty());

    putItem(makeItem("i1", "c1", 1));
    putItem(makeItem("i2", "c1", 2));
    put("users/" + ann + "/actionItems/broken", {{"id", "broken"}, {"createdAt", now()}});
    // Lines from starting on the undecodable cache are dropped, so the count further down covers
    // the live query alone.
    log.clear();
    int publications = 0;
    // Connected before listening starts, so the first delivery cannot be missed. The counter then
    // tells the two deliveries apart.
    QObject::connect(&service, &ActionItemService::actionItemsChanged, [&] { ++publications; });
    service.startListening();
    ASSERT_TRUE(processEventsUntil([&] { return publications == 1; }));
    // All three documents were stored before listening began and arrive as one publication. The
    // broken one costs a log line and does not hold back the other two.
    EXPECT_EQ(idsOf(service.actionItems()), (QStringList{"i2", "i1"}));
    EXPECT_EQ(log.lines().filter("ActionItemService: Error decoding action item: ").size(), 1);

    // The cache holds the delivery, dates as seconds since 2001, and the
    // next start shows it at once.
    const QJsonArray cached = QJsonDocument::fromJson(*environment().preferences().dataValue(cacheKey)).array();
    // The broken document is not cached, which leaves two elements. The first is i2, the newest.
    ASSERT_EQ(cached.size(), 2);
    // i2 was made with second 2, so the cached number is 1'700'000'002 less 978'307'200, which is
    // 721'692'802.
    EXPECT_DOUBLE_EQ(cached[0].toObject().value("createdAt").toDouble(), 1'700'000'002.0 - 978'307'200.0);
    // This second instance never listens, so what it shows can only come from the cache.
    EXPECT_EQ(ActionItemService(ann, services().store()).actionItems(), service.actionItems());

    putItem(makeItem("i3", "c1", 3));
    ASSERT_TRUE(processEventsUntil([&] { return publications == 2; }));
    EXPECT_EQ(idsOf(service.actionItems()), (QStringList{"i3", "i2", "i1"}));
    EXPECT_EQ(ActionItemService(ann, services().store()).actionItems(), service.actionItems());
}

TEST_F(ActionItemServiceTest, AnotherAccountsCacheIsNeverShownAndDeletingTheAccountForgetsIt)
{
    // The items would decode well. Only the owner differs, so an empty list shows that the owner
    // is compared.
    putCache({makeItem("i1", "c1", 1)}, QStringLiteral("bob"));
    EXPECT_TRUE(service().actionItems().isEmpty());

    putCache({makeItem("i1", "c1", 1)}, ann);
    ActionItemService::forgetCache(QStringLiteral("bob")); // not bob's: stays
    // A new instance is made for each look at the cache, because the fixture's service already
    // started from bob's and would not show what was written since.
    EXPECT_EQ(idsOf(ActionItemService(ann, services().store()).actionItems()), QStringList{"i1"});
    ActionItemService::forgetCache(ann);
    EXPECT_FALSE(environment().preferences().dataValue(cacheKey).has_value());
    EXPECT_TRUE(ActionItemService(ann, services().store()).actionItems().isEmpty());
}

TEST_F(ActionItemServiceTest, AFailingLiveQueryIsLoggedAndPublishedAndTheListStays)
{
    // The cache holds i1 and the store i2, so the list at the end tells whether the cached items
    // stayed, were emptied or were replaced.
    ActionItemService &service = serviceWithCache({makeItem("i1", "c1", 1)});
    putItem(makeItem("i2", "c1", 2));
    // The rules change after putItem, because from here on they refuse writes as well.
    store().setAccessRules(std::make_shared<BrokenStoreRules>());
    service.startListening();
    ASSERT_TRUE(processEventsUntil([&] { return service.error().has_value(); }));
    EXPECT_EQ(service.error()->code(), store::StoreError::InvalidArgument);
    EXPECT_TRUE(log.contains("ActionItemService: Error fetching action items: " + service.error()->description()));
    EXPECT_EQ(idsOf(service.actionItems()), QStringList{"i1"});
}

TEST_F(ActionItemServiceTest, TogglingMarksDoneAndPendingInTheStoreAndInPlace)
{
    const ActionItem item = makeItem("i2", "c1", 2);
    putItem(item);
    // The id i2 stands in the list twice with different dates. This shows that a toggle replaces
    // one element in its place and leaves the other alone.
    ActionItemService &service = serviceWithCache({makeItem("i1", "c1", 1), item, makeItem("i2", "c1", 3)});

    runTask(service.toggleCompletion(item));
    const ActionItem done = stored(ann, "i2");
    EXPECT_TRUE(done.isCompleted);
    // The test clock stands still until it is advanced, so completedAt and updatedAt can be
    // compared exactly with the present time.
    EXPECT_EQ(done.completedAt, clock().nowDateTime());
    EXPECT_EQ(done.completedBy, ann);
    EXPECT_EQ(done.updatedAt, clock().nowDateTime());
    // The list element equals the document read back from the store, so the two agree without a
    // live query, which this test never starts.
    EXPECT_EQ(service.actionItems()[1], done);
    EXPECT_FALSE(service.actionItems()[2].isCompleted); // only the first with the id

    clock().advance(std::chrono::minutes(1));
    runTask(service.toggleCompletion(done));
    // The raw map is read because a decoded item could not tell a removed field from one stored as
    // null. Reopening has to remove both fields.
    const store::Map reopened = read("users/" + ann + "/actionItems/i2").data();
    EXPECT_FALSE(reopened.contains("completedAt"));
    EXPECT_FALSE(reopened.contains("completedBy"));
    EXPECT_FALSE(ActionItem::decode(reopened).isCompleted);
    EXPECT_EQ(service.actionItems()[1], ActionItem::decode(reopened));
}

TEST_F(ActionItemServiceTest, AToggleThatCannotBeStoredFailsAndChangesNothing)
{
    const ActionItem item = makeItem("i1", "c1", 1);
    ActionItemService &service = serviceWithCache({item});
    store().setAccessRules(std::make_shared<BrokenStoreRules>());
    EXPECT_EQ(errorOf(service.toggleCompletion(item)).code(), store::StoreError::PermissionDenied);
    // The list ends with the item as it was, so what is shown never claims a completion that the
    // store refused.
    EXPECT_EQ(service.actionItems(), QList<ActionItem>{item});
}

TEST_F(ActionItemServiceTest, DeletingRemovesTheDocumentAndEveryListElementWithItsId)
{
    const ActionItem item = makeItem("i1", "c1", 1);
    putItem(item);
    // The same id stands first and last. Deleting drops both, unlike toggling, which changes only
    // the first match.
    ActionItemService &service = serviceWithCache({item, makeItem("i2", "c1", 2), item});
    runTask(service.deleteActionItem(item));
    EXPECT_FALSE(exists("users/" + ann + "/actionItems/i1"));
    EXPECT_EQ(idsOf(service.actionItems()), QStringList{"i2"});
}

TEST_F(ActionItemServiceTest, FiltersSelectByCompletionAndDueDate)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Noon of the local day leaves room on both sides: an hour earlier or later is still the same
    // date. The computer's own zone is used because "today" depends on where midnight falls.
    const QDateTime noon = QDate(2026, 1, 5).startOfDay(zone).addSecs(12 * 3600);
    clock().setNow(std::chrono::system_clock::time_point(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
    // The item is taken by value, so each call returns a changed copy and the list below can be
    // written in one expression.
    const auto due = [](ActionItem item, std::optional<QDateTime> dueDate, bool isCompleted) {
        item.dueDate = dueDate;
        item.isCompleted = isCompleted;
        return item;
    };
    ActionItemService &service = serviceWithCache({
        due(makeItem("earlierToday", "c1", 1), noon.addSecs(-3600), false),
        due(makeItem("doneToday", "c1", 2), noon.addSecs(-3600), true),
        due(makeItem("undated", "c1", 3), std::nullopt, false),
        due(makeItem("tomorrow", "c1", 4), noon.addDays(1), false),
        due(makeItem("yesterday", "c1", 5), noon.addDays(-1), false),
        due(makeItem("laterToday", "c1", 6), noon.addSecs(3600), false),
    });
    // earlierToday is both overdue and due today, as its hour has passed but its date has not.
    // doneToday counts as due today but never as overdue, and the undated item is in neither. The
    // results keep the order of the list and are not sorted by due date.
    const struct
    {
        ActionItemFilter filter;
        QStringList expected;
    } cases[] = {
        {ActionItemFilter::all, {"earlierToday", "doneToday", "undated", "tomorrow", "yesterday", "laterToday"}},
        {ActionItemFilter::pending, {"earlierToday", "undated", "tomorrow", "yesterday", "laterToday"}},
        {ActionItemFilter::completed, {"doneToday"}},
        {ActionItemFilter::overdue, {"earlierToday", "yesterday"}},
        {ActionItemFilter::dueToday, {"earlierToday", "doneToday", "laterToday"}},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(idsOf(service.filteredItems(entry.filter)), entry.expected) << rawValue(entry.filter).toStdString();
    // Five of the six items are pending, and the count has to agree with the filter.
    EXPECT_EQ(service.pendingCount(), service.filteredItems(ActionItemFilter::pending).size());
}

} // namespace
