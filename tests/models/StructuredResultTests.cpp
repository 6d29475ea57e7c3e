/*
 * Checks how a reply's text becomes action items and then something to show. The path runs from
 * stripping a code fence, through decoding the JSON, to the caption of one item and the readable
 * form of a whole message. Each test walks a table of literal inputs and expected results, and the
 * tests share no state. The fence rules matter to the later steps, because fenced payloads turn up
 * again in the decoding and readable-text tables.
 */
#include "models/StructuredResult.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Blank lines and spaces may come before the fence, and what follows the closing fence is dropped.
// Words before the fence leave the text as it is, fence included. An unclosed fence still loses
// its opening line, and text without a fence is just trimmed.
TEST(StructuredResultTest, StripsOnlyAFenceAtTheVeryStart)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"```json\n{\"a\":1}\n```", "{\"a\":1}"},
        {"\n\n  ```\n{\"a\":1}\n```  \n", "{\"a\":1}"},
        {"```json\n{\"a\":1}\n```\nThese are the items.", "{\"a\":1}"},
        {"Here you go:\n```json\n{\"a\":1}\n```", "Here you go:\n```json\n{\"a\":1}\n```"},
        {"```", ""},
        {"```json\n{\"a\":1}", "{\"a\":1}"},
        {"  {\"a\":1}\n", "{\"a\":1}"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(StructuredResult::stripCodeFences(QString::fromUtf8(entry.text)), QString::fromUtf8(entry.expected))
            << entry.text;
}

// An empty list is a valid payload with 0 items, which differs from no payload at all. One bad
// item rejects the whole reply: "text" must be a string, and a "priority" of 1 is refused. A null
// assignee and unknown keys such as "extra" are accepted, and the key "actionItems" is
// case-sensitive.
TEST(StructuredResultTest, DecodesActionItemsOrNothing)
{
    const struct
    {
        const char *text;
        int items; // -1: no payload
    } cases[] = {
        {"```json\n{\"actionItems\":[]}\n```", 0},
        {"{\"actionItems\":[{\"text\":\"Ship\"},{\"text\":\"Test\",\"assignee\":null}]}", 2},
        {"\n{\"actionItems\":[{\"text\":\"Ship\",\"extra\":5}]}\n\n", 1},
        {"```json\n{\"actionItems\":[{\"text\":\"Ship\"}]}\n```\nLet me know.", 1},
        {"Sure:\n```json\n{\"actionItems\":[]}\n```", -1},
        {"[{\"text\":\"Ship\"}]", -1},
        {"{\"actionItems\":[{\"assignee\":\"Ann\"}]}", -1},
        {"{\"actionItems\":[{\"text\":null}]}", -1},
        {"{\"actionItems\":[{\"text\":\"Ship\",\"priority\":1}]}", -1},
        {"{\"ActionItems\":[]}", -1},
        {"{\"actionItems\":{}}", -1},
        {"```", -1},
        {"not json", -1},
    };
    for (const auto &entry : cases) {
        const auto items = StructuredResult::decodeActionItems(QString::fromUtf8(entry.text));
        // A negative count expects no value. In the other branch a missing value is turned into
        // -1, so a failed decode shows up as a wrong count instead of dereferencing an empty
        // optional.
        if (entry.items < 0)
            EXPECT_FALSE(items.has_value()) << entry.text;
        else
            EXPECT_EQ(items ? int(items->size()) : -1, entry.items) << entry.text;
    }
}

TEST(StructuredResultTest, TheCaptionJoinsThePresentNonEmptyValues)
{
    const struct
    {
        std::optional<QString> assignee;
        std::optional<QString> dueDate;
        std::optional<QString> priority;
        const char *caption;
    } cases[] = {
        {QString(), std::nullopt, QStringLiteral("high"), "high"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {QString(), QString(), QString(), ""},
        {QStringLiteral("Ann"), QStringLiteral("Friday"), QStringLiteral("low"), "Ann \u00B7 Friday \u00B7 low"},
    };
    for (const auto &entry : cases) {
        // The item's own text "Ship" appears in no expected caption: the caption is made of
        // assignee, due date and priority, in that order.
        const ExtractedActionItem item{QStringLiteral("Ship"), entry.assignee, entry.dueDate, entry.priority};
        EXPECT_EQ(StructuredResult::caption(item), QString::fromUtf8(entry.caption));
    }
}

// The readable form of a message: a decoded "Action Items" reply as its
// list, in Markdown with the words escaped so that none is formatted (a line
// of several items stays within its item); anything else as its text.
TEST(StructuredResultTest, ReadableTextIsTheListForActionItemsAndTheTextOtherwise)
{
    // The doubled backslash puts a JSON escape into the payload, so the first item's decoded text
    // has a real line break before "2. later". The fence makes the same payload show whether it
    // was decoded or returned untouched.
    const QString payload = QStringLiteral("```json\n{\"actionItems\": [{\"text\": \"# Fix [it](x) _now_\\n2. later\", "
                                           "\"priority\": \"high\"}, {\"text\": \"Plain\"}]}\n```");
    // Continuation lines are indented by two spaces to stay inside their item, and Markdown adds
    // two trailing spaces for a hard break. Without the backslash, "2." would start a numbered
    // list. An empty list becomes a sentence, while text that does not decode, another type or no
    // type gives the text back unchanged, even in Markdown form.
    const struct
    {
        std::optional<AnalysisType> type;
        QString text;
        StructuredResult::Form form;
        QString readable;
    } cases[] = {
        {AnalysisType::actionItems, payload, StructuredResult::Form::plainText,
         QStringLiteral("- # Fix [it](x) _now_\n  2. later\n  high\n- Plain")},
        {AnalysisType::actionItems, payload, StructuredResult::Form::markdown,
         QStringLiteral("- \\# Fix \\[it\\]\\(x\\) \\_now\\_\n  2\\. later  \n  *high*\n- Plain")},
        {AnalysisType::actionItems, QStringLiteral("{\"actionItems\": []}"), StructuredResult::Form::markdown,
         QStringLiteral("No action items found in this recording.")},
        {AnalysisType::actionItems, QStringLiteral("Nothing to do."), StructuredResult::Form::plainText,
         QStringLiteral("Nothing to do.")},
        {AnalysisType::keyInsights, payload, StructuredResult::Form::plainText, payload},
        {std::nullopt, payload, StructuredResult::Form::markdown, payload},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(StructuredResult::readableText(entry.type, entry.text, entry.form), entry.readable)
            << entry.text.toStdString();
}

} // namespace
} // namespace quorvel
