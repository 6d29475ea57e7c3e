// The loose texts of an action-items reply: the reply's JSON shape, the
// priorities it names, and the filters' labels.

#include "models/ActionItemFilter.h"
#include "models/ActionItemPriority.h"
#include "models/ActionItemsExtractionResponse.h"
#include "platform/system/AppError.h"

#include <gtest/gtest.h>

using namespace quorvel;

// Checks how text from an action-items reply turns into typed values. Priority words go through a
// forgiving parser that falls back to medium, whereas raw values of priorities and filters must
// match exactly. The reply itself is read as a JSON object with an actionItems array: unknown keys
// are skipped, but one malformed item rejects the whole reply.
TEST(ActionItemPriorityTest, LooseTextsGiveOneOfThreePriorities)
{
    // Letter case is ignored, but the whole text has to match. The leading space in " low" and the
    // extra word in "high priority" both lead to medium, the same result as missing or empty text.
    const struct
    {
        std::optional<QString> text;
        ActionItemPriority expected;
    } cases[] = {
        {std::nullopt, ActionItemPriority::medium}, {"high", ActionItemPriority::high},
        {"URGENT", ActionItemPriority::high},       {"Critical", ActionItemPriority::high},
        {"asap", ActionItemPriority::high},         {"Low", ActionItemPriority::low},
        {"minor", ActionItemPriority::low},         {"Nice to have", ActionItemPriority::low},
        {" low", ActionItemPriority::medium},       {"high priority", ActionItemPriority::medium},
        {"medium", ActionItemPriority::medium},     {"", ActionItemPriority::medium},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(parsePriority(entry.text), entry.expected) << entry.text.value_or("<none>").toStdString();
}

TEST(ActionItemPriorityTest, RawValuesMatchExactly)
{
    EXPECT_EQ(
        allActionItemPriorities(),
        (QList<ActionItemPriority>{ActionItemPriority::high, ActionItemPriority::medium, ActionItemPriority::low}));
    for (const ActionItemPriority priority : allActionItemPriorities())
        EXPECT_EQ(actionItemPriorityFromRawValue(rawValue(priority)), priority);
    // The strict lookup gives no value for "High", although parsePriority ignores case.
    EXPECT_EQ(actionItemPriorityFromRawValue("High"), std::nullopt);

    QStringList labels;
    for (const ActionItemFilter filter : allActionItemFilters())
        labels.append(rawValue(filter));
    // The list comparison fixes the order of the filters as well as their texts.
    EXPECT_EQ(labels, (QStringList{"All", "Pending", "Completed", "Overdue", "Due Today"}));
    EXPECT_EQ(actionItemFilterFromRawValue("Due Today"), ActionItemFilter::dueToday);
    EXPECT_EQ(actionItemFilterFromRawValue("due today"), std::nullopt);
}

TEST(ActionItemsExtractionResponseTest, ReadsTheRepliesItemsAndWritesOnlyWhatIsPresent)
{
    const ActionItemsExtractionResponse response = ActionItemsExtractionResponse::fromJson(R"({
        "summary": "ignored",
        "actionItems": [
            {"text": "Send the minutes", "assignee": "Ann", "dueDate": "Friday", "priority": "high", "extra": 1},
            {"text": "Book a room", "assignee": null}
        ]})");
    ASSERT_EQ(response.actionItems.size(), 2);
    // The due date stays the text "Friday" at this stage; no calendar date is worked out. The
    // unknown "extra" and "summary" keys leave no trace.
    EXPECT_EQ(response.actionItems[0], (ExtractedActionItem{"Send the minutes", "Ann", "Friday", "high"}));
    EXPECT_EQ(response.actionItems[1], (ExtractedActionItem{"Book a room", std::nullopt, std::nullopt, std::nullopt}));

    EXPECT_EQ(ActionItemsExtractionResponse::fromJson(response.toJson()), response);
    // The second item was read with a null assignee. Writing must drop the key instead of
    // repeating the null.
    EXPECT_FALSE(response.toJson().contains("assignee\":null"));
    EXPECT_TRUE(ActionItemsExtractionResponse::fromJson(R"({"actionItems": []})").actionItems.isEmpty());
}

TEST(ActionItemsExtractionResponseTest, AReplyThatBreaksTheShapeFailsWhole)
{
    // The cases move inwards: text that is no JSON, a wrong top level, a missing or mistyped
    // actionItems, then faulty items. In the fifth, a good first item does not rescue the reply
    // from a second one without text.
    for (const char *reply : {
             "not json",
             R"(["text"])",
             R"({"items": []})",
             R"({"actionItems": {"text": "one"}})",
             R"({"actionItems": [{"text": "one"}, {"assignee": "Ann"}]})",
             R"({"actionItems": [{"text": "one", "priority": 1}]})",
             R"({"actionItems": ["one"]})",
         }) {
        EXPECT_THROW(ActionItemsExtractionResponse::fromJson(reply), AppError) << reply;
    }
}
