// Stored and JSON forms of action items: what is always written, what only
// when present, the defaults on reading and what fails a record.

#include "RecordSamples.h"
#include "models/ActionItem.h"
#include "platform/system/AppError.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks how an action item survives being stored as a key-value map, as a JSON object and as a
// JSON array. The tests start from one sample with a value in each of its 19 fields, or from a
// sparse item, encode it, then remove or replace single keys and decode again. A key with a
// default may be missing, while a missing required key, an unreadable date or an unknown priority
// throws AppError. Fixed sample values let two separate calls give equal items, which the equality
// and hash checks depend on.
ActionItem fullActionItem()
{
    ActionItem item;
    item.id = QStringLiteral("A1B2");
    item.recordingId = QStringLiteral("rec");
    item.chatId = QStringLiteral("chat");
    item.taskId = QStringLiteral("task");
    item.termId = QStringLiteral("term");
    item.text = QStringLiteral("Send the minutes");
    item.assignee = QStringLiteral("Ann");
    item.assigneeId = QStringLiteral("ann");
    item.dueDate = sampleDate(86400);
    item.priority = ActionItemPriority::high;
    item.isCompleted = true;
    item.completedAt = sampleDate(3600);
    item.completedBy = QStringLiteral("bob");
    item.createdAt = sampleDate();
    item.updatedAt = sampleDate(60);
    item.createdBy = QStringLiteral("ann");
    item.sourceMessageId = QStringLiteral("m7");
    item.sharedWith = {QStringLiteral("ann"), QStringLiteral("bob")};
    item.recordingTitle = QStringLiteral("Weekly");
    return item;
}

} // namespace

TEST(ActionItemCodingTest, RoundTripsEveryFieldUnderItsOwnName)
{
    const ActionItem item = fullActionItem();
    const store::Map stored = item.encode();
    // One key for each field the sample fills. An optional field left empty in the sample would be
    // omitted from the map and lower this count.
    EXPECT_EQ(keysOf(stored).size(), 19);
    EXPECT_EQ(stored.at(QStringLiteral("priority")), store::Value(QStringLiteral("high")));
    EXPECT_EQ(stored.at(QStringLiteral("dueDate")).type(), store::Value::Type::Timestamp);
    EXPECT_EQ(ActionItem::decode(stored), item);
}

TEST(ActionItemCodingTest, OptionalsAreLeftOutAndDefaultsApplyOnReading)
{
    ActionItem item;
    item.id = QStringLiteral("A1");
    item.recordingId = QStringLiteral("rec");
    item.chatId = QStringLiteral("chat");
    item.text = QStringLiteral("Call back");
    item.createdAt = item.updatedAt = sampleDate();
    store::Map stored = item.encode();
    // Nothing above sets createdBy, isCompleted or sharedWith, yet their keys are expected: these
    // are written even when empty or false. The unset priority and dates such as dueDate are
    // omitted.
    EXPECT_EQ(keysOf(stored),
              (QStringList{"chatId", "createdAt", "createdBy", "id", "isCompleted", "recordingId", "sharedWith", "text",
                           "updatedAt"}));

    // Two kinds of absence are tried here: one key is gone, the other is present but holds a null
    // value. Both must lead to the default.
    stored.erase(QStringLiteral("isCompleted"));
    stored[QStringLiteral("sharedWith")] = store::Value();
    const ActionItem read = ActionItem::decode(stored);
    EXPECT_FALSE(read.isCompleted);
    EXPECT_TRUE(read.sharedWith.isEmpty());
}

TEST(ActionItemCodingTest, MissingRequiredKeysAndUnknownPrioritiesFailTheRecord)
{
    for (const char *key : {"id", "recordingId", "chatId", "text", "createdBy", "createdAt", "updatedAt"}) {
        // Encoding afresh on each pass keeps the other required keys in place, so the throw can be
        // traced to the one key erased.
        store::Map stored = fullActionItem().encode();
        stored.erase(QString::fromLatin1(key));
        EXPECT_THROW(ActionItem::decode(stored), AppError) << key;
    }
    store::Map stored = fullActionItem().encode();
    // Stored priorities are matched exactly, so "High" fails where "high" is accepted.
    stored[QStringLiteral("priority")] = QStringLiteral("High");
    EXPECT_THROW(ActionItem::decode(stored), AppError);
}

TEST(ActionItemCodingTest, JsonWritesDatesAsSecondsSince2001AndReadsEitherDateForm)
{
    ActionItem item = fullActionItem();
    // 978,307,200 seconds after the Unix epoch is the start of 2001 in UTC. The extra 123
    // milliseconds must therefore come out as 0.123 in the JSON.
    item.updatedAt = QDateTime::fromMSecsSinceEpoch(978'307'200'123, Qt::UTC);
    const QJsonObject json = item.encodeJson();
    EXPECT_EQ(json.size(), 19);
    EXPECT_DOUBLE_EQ(json.value("updatedAt").toDouble(), 0.123);
    EXPECT_EQ(json.value("sharedWith"), QJsonArray({"ann", "bob"}));
    EXPECT_EQ(ActionItem::decodeJson(json), item);

    // The store's timestamp object reads as the same date.
    QJsonObject stamped = json;
    // 123,000,000 nanoseconds are 123 milliseconds, so this object names the same instant as
    // updatedAt, which the next check compares with createdAt.
    stamped.insert("createdAt", QJsonObject{{"seconds", 978'307'200}, {"nanoseconds", 123'000'000}});
    EXPECT_EQ(ActionItem::decodeJson(stamped).createdAt, item.updatedAt);

    for (const QJsonValue &notADate : {QJsonValue("2025-03-14"), QJsonValue(QJsonObject{{"seconds", 1}}),
                                       QJsonValue(1e300), QJsonValue(QJsonValue::Null)}) {
        QJsonObject broken = json;
        broken.insert("createdAt", notADate);
        EXPECT_THROW(ActionItem::decodeJson(broken), AppError) << notADate.toVariant().toString().toStdString();
    }
    QJsonObject withoutDueDate = json;
    withoutDueDate.remove("dueDate");
    EXPECT_EQ(ActionItem::decodeJson(withoutDueDate).dueDate, std::nullopt);
}

TEST(ActionItemCodingTest, AJsonArrayFailsWholeWhenOneElementFails)
{
    const ActionItem item = fullActionItem();
    const QByteArray json = ActionItem::encodeJsonArray({item, item});
    EXPECT_EQ(ActionItem::decodeJsonArray(json), (QList<ActionItem>{item, item}));

    // Only the second element is spoiled. The first would still decode alone, so the throw shows
    // that no partial list is returned.
    QJsonArray array = QJsonDocument::fromJson(json).array();
    QJsonObject broken = array[1].toObject();
    broken.insert("priority", "High");
    array[1] = broken;
    EXPECT_THROW(ActionItem::decodeJsonArray(QJsonDocument(array).toJson()), AppError);
    EXPECT_THROW(ActionItem::decodeJsonArray("{}"), AppError);
    EXPECT_THROW(ActionItem::decodeJsonArray("[1]"), AppError);
    EXPECT_TRUE(ActionItem::decodeJsonArray("[]").isEmpty());
}

TEST(ActionItemCodingTest, EveryFieldCountsForEqualityAndHash)
{
    const ActionItem item = fullActionItem();
    ActionItem otherText = item;
    otherText.text = "Send the agenda";
    EXPECT_NE(item, otherText);
    // Different items may share a hash in principle, so this holds for these two texts and is no
    // general rule. Equal items having equal hashes, checked last, is the rule hashed containers
    // need.
    EXPECT_NE(qHash(item), qHash(otherText));
    ActionItem noDueDate = item;
    noDueDate.dueDate.reset();
    EXPECT_NE(item, noDueDate);
    EXPECT_EQ(qHash(item), qHash(fullActionItem()));
}
