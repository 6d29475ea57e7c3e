/*
 * Checks the way from a model's reply to finished action items, in two steps that are tested
 * apart. The reply reader turns raw text into ExtractedActionItem values, whose fields are still
 * plain strings, or into nothing when the reply is unusable. ActionItemRecords then builds
 * ActionItem records from such values, which the record tests fill in by hand. The current time
 * and the time zone are passed in, so no result depends on the day or the machine of the run.
 */
#include "ai/ActionItemRecords.h"
#include "ai/ActionItemReplyReader.h"

#include "models/ActionItemPriority.h"
#include "models/User.h"
#include "platform/system/LogCapture.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The count keeps two outcomes apart: 0 is a readable reply without items, no value is a reply
// that could not be used.
struct ReplyCase
{
    const char *name;
    const char *reply;
    std::optional<int> count; // none: unreadable
};

TEST(ActionItemReplyReaderTest, ReadsFencedWrappedAndBareRepliesAndRejectsBrokenOnes)
{
    // In the row with the braces reversed, the last closing brace comes before the first opening
    // one, so a cut from one to the other has no valid length. The rows with a missing text or a
    // numeric due date are valid JSON and must still be rejected, not read as an empty list.
    const std::vector<ReplyCase> cases{
        {"plain object", R"({"actionItems":[{"text":"a"},{"text":"b"}]})", 2},
        {"json fence with sentences around",
         "```json\nHere you go: {\"actionItems\":[{\"text\":\"a\"}]} Hope it helps.\n```", 1},
        {"bare fence", "```\n{\"actionItems\":[]}\n```", 0},
        {"bare list of objects", R"([{"text":"a"},{"text":"b","priority":"high"}])", 2},
        {"empty bare list", "[]", 0},
        {"closing brace before the opening one", "} nothing here {", std::nullopt},
        {"item without text", R"({"actionItems":[{"assignee":"Ann"}]})", std::nullopt},
        {"due date as a number", R"({"actionItems":[{"text":"a","dueDate":5}]})", std::nullopt},
        {"no JSON at all", "I found no action items.", std::nullopt},
    };
    for (const ReplyCase &c : cases) {
        // Made anew for each row, so that a line logged for an earlier reply cannot satisfy the
        // check below.
        LogCapture log;
        const std::optional<QList<ExtractedActionItem>> items = ActionItemReplyReader::read(QString::fromUtf8(c.reply));
        // Stops the test on a mismatch; after it, a reply with items is sure to have a count to
        // dereference.
        ASSERT_EQ(items.has_value(), c.count.has_value()) << c.name;
        if (items) {
            EXPECT_EQ(items->size(), *c.count) << c.name;
        } else {
            EXPECT_FALSE(log.lines().isEmpty()) << c.name;
        }
    }
}

TEST(ActionItemReplyReaderTest, KeepsTheFieldsOfEachItem)
{
    const auto items = ActionItemReplyReader::read(QStringLiteral(
        R"({"actionItems":[{"text":"Send deck","assignee":"Ann","dueDate":"2025-02-15","priority":"urgent"}]})"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->front().text, QStringLiteral("Send deck"));
    EXPECT_EQ(items->front().assignee, QStringLiteral("Ann"));
    // The reader leaves the date as text; it becomes a time only in ActionItemRecords::build,
    // through the DueDateParser.
    EXPECT_EQ(items->front().dueDate, QStringLiteral("2025-02-15"));
}

TEST(ActionItemRecordsTest, SharedWithNeverNamesTheAssistant)
{
    const QString ai = User::aiAssistant().uid.value();
    ChatRoom room;
    room.participantIds = {QStringLiteral("u1"), ai, QStringLiteral("u2")};
    EXPECT_EQ(ActionItemRecords::sharedWith(room, QStringLiteral("u1")), (QStringList{"u1", "u2"}));
    // With the assistant taken out nobody is left, so the list falls back to the given user.
    room.participantIds = {ai};
    EXPECT_EQ(ActionItemRecords::sharedWith(room, QStringLiteral("u1")), QStringList{"u1"});
    // Without a room the given uid is used as it is: an empty uid yields a list of one empty
    // string, not an empty list.
    EXPECT_EQ(ActionItemRecords::sharedWith(std::nullopt, QString()), QStringList{QString()});
}

struct DateCase
{
    const char *dueDate;
    const char *timeZone;
    std::optional<QDateTime> expected;
};

// Now is Wednesday 2025-01-15 10:00 in each zone.
TEST(ActionItemRecordsTest, DueDatesAndPrioritiesAtAFixedNowInTwoTimeZones)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    const auto at = [](const QTimeZone &zone, int day, int hour) {
        return QDateTime(QDate(2025, 1, day), QTime(hour, 0), zone);
    };
    // A full date becomes midnight UTC in either zone. Relative words count from now and keep its
    // time of day in the user's zone: from Wednesday the 15th at 10:00, friday is the 17th at
    // 10:00 and "in 3 days" the 18th at 10:00.
    const std::vector<DateCase> cases{
        {"2025-02-15", "Europe/Berlin", QDateTime(QDate(2025, 2, 15), QTime(0, 0), QTimeZone::utc())},
        {"2025-02-15", "America/New_York", QDateTime(QDate(2025, 2, 15), QTime(0, 0), QTimeZone::utc())},
        {"tomorrow", "Europe/Berlin", at(berlin, 16, 10)},
        {"tomorrow", "America/New_York", at(newYork, 16, 10)},
        {"friday", "Europe/Berlin", at(berlin, 17, 10)},
        {"in 3 days", "America/New_York", at(newYork, 18, 10)},
        {"someday", "Europe/Berlin", std::nullopt},
    };
    for (const DateCase &c : cases) {
        const QTimeZone zone(c.timeZone);
        const QDateTime now = QDateTime(QDate(2025, 1, 15), QTime(10, 0), zone);
        const DueDateParser dates(now, zone, QLocale(QLocale::English));
        ExtractedActionItem extracted;
        extracted.text = QStringLiteral("t");
        extracted.dueDate = QString::fromUtf8(c.dueDate);
        const QList<ActionItem> items = ActionItemRecords::build({extracted}, {}, dates, now);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.front().dueDate.has_value(), c.expected.has_value()) << c.dueDate << " " << c.timeZone;
        if (c.expected && items.front().dueDate) {
            // Compares the instant alone, so the zone in which the result is held does not matter.
            EXPECT_EQ(items.front().dueDate->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch())
                << c.dueDate << " " << c.timeZone;
        }
    }
}

TEST(ActionItemRecordsTest, EveryItemCarriesTheOriginAndAPriority)
{
    ExtractedActionItem plain;
    plain.text = QStringLiteral("only text");
    ExtractedActionItem urgent;
    urgent.text = QStringLiteral("fix");
    urgent.priority = QStringLiteral("URGENT");
    ActionItemRecords::Origin origin{QStringLiteral("rec"), QStringLiteral("chat"), QStringLiteral("u1"),
                                     QStringLiteral("m1"),  {QStringLiteral("u1")}, QStringLiteral("Title")};
    const QDateTime now = QDateTime(QDate(2025, 1, 15), QTime(10, 0), QTimeZone::utc());
    const QList<ActionItem> items =
        ActionItemRecords::build({plain, urgent}, origin, DueDateParser(now, QTimeZone::utc(), QLocale::c()), now);
    ASSERT_EQ(items.size(), 2);
    // Both items come from one build call with the same origin and time, so only the id tells them
    // apart.
    EXPECT_NE(items[0].id, items[1].id);
    EXPECT_EQ(items[0].priority, ActionItemPriority::medium);
    // "URGENT" is raised to high despite its capitals, while the item without a priority gets
    // medium.
    EXPECT_EQ(items[1].priority, ActionItemPriority::high);
    for (const ActionItem &item : items) {
        EXPECT_EQ(item.recordingId, origin.recordingId);
        EXPECT_EQ(item.chatId, origin.chatId);
        EXPECT_EQ(item.sourceMessageId, origin.sourceMessageId);
        EXPECT_EQ(item.recordingTitle, origin.recordingTitle);
        EXPECT_EQ(item.createdAt, now);
        EXPECT_FALSE(item.assignee);
        EXPECT_FALSE(item.isCompleted);
    }
}

} // namespace
} // namespace quorvel
