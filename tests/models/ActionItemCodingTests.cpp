// Stored form of action items: what is always written, what only when
// present, the defaults on reading and what fails a record.

#include "RecordSamples.h"
#include "models/ActionItem.h"
#include "platform/system/AppError.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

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
    EXPECT_EQ(keysOf(stored),
              (QStringList{"chatId", "createdAt", "createdBy", "id", "isCompleted", "recordingId", "sharedWith", "text",
                           "updatedAt"}));

    stored.erase(QStringLiteral("isCompleted"));
    stored[QStringLiteral("sharedWith")] = store::Value();
    const ActionItem read = ActionItem::decode(stored);
    EXPECT_FALSE(read.isCompleted);
    EXPECT_TRUE(read.sharedWith.isEmpty());
}

TEST(ActionItemCodingTest, MissingRequiredKeysAndUnknownPrioritiesFailTheRecord)
{
    for (const char *key : {"id", "recordingId", "chatId", "text", "createdBy", "createdAt", "updatedAt"}) {
        store::Map stored = fullActionItem().encode();
        stored.erase(QString::fromLatin1(key));
        EXPECT_THROW(ActionItem::decode(stored), AppError) << key;
    }
    store::Map stored = fullActionItem().encode();
    stored[QStringLiteral("priority")] = QStringLiteral("High");
    EXPECT_THROW(ActionItem::decode(stored), AppError);
}
