/*
 * Pins down the fixed prompt texts that AnalysisPrompts keeps by analysis type. all() gives the
 * ordered pairs of name and text, and prompt() finds a text by its exact name. The tests compare
 * the two with a table of names and lengths, then look at characters and single lines that an edit
 * could change unnoticed. An intended change to a prompt therefore needs a matching change here.
 */
#include "ai/AnalysisPrompts.h"

#include <gtest/gtest.h>

#include <QSet>

namespace quorvel {
namespace {

TEST(AnalysisPrompts, EveryAnalysisTypeHasItsPromptOfTheExactLength)
{
    // Rows stand in the order of all(), and a new type needs its row at the same place. Lengths
    // are QString sizes, that is UTF-16 units, so one lost space at the end of a line already
    // fails the test.
    const QList<QPair<QString, int>> lengths{
        {"Clean Transcription", 624},
        {"Clean Transcript", 624},
        {"Action Items", 858},
        {"Meeting Minutes", 450},
        {"Executive Summary", 399},
        {"Decision Log", 338},
        {"Risk Assessment", 396},
        {"Follow-up Items", 338},
        {"Quick Summary", 337},
        {"Key Insights", 380},
        {"SWOT Analysis", 392},
        {"Problem & Solutions", 405},
        {"Recommendations", 359},
        {"Project Update", 329},
        {"Next Steps", 397},
        {"Team Sync Notes", 347},
        {"Brainstorm Summary", 378},
        {"Retrospective", 434},
        {"Content Ideas", 389},
        {"Script Outline", 386},
        {"Social Media Posts", 475},
        {"Key Quotes", 370},
        {"Video Chapters", 455},
        {"Blog Article", 446},
        {"Story Outline", 368},
        {"Press Release", 417},
        {"Newsletter", 351},
        {"Compliance Review", 387},
        {"Legal Summary", 363},
        {"Contract Points", 366},
        {"Technical Specifications", 404},
        {"Code Review Notes", 355},
        {"Bug Report", 457},
        {"Feature Requests", 396},
        {"Sales Notes", 376},
        {"Customer Feedback", 363},
        {"Market Research", 400},
        {"Competitor Analysis", 414},
        {"Default", 0},
    };
    // Stops here when the sizes differ, since the loop uses the same index for both lists.
    ASSERT_EQ(AnalysisPrompts::all().size(), lengths.size());
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const auto &[rawValue, length] = lengths[i];
        EXPECT_EQ(AnalysisPrompts::all()[i].first, rawValue) << "order at " << i;
        const std::optional<QString> prompt = AnalysisPrompts::prompt(rawValue);
        ASSERT_TRUE(prompt.has_value()) << rawValue.toStdString();
        EXPECT_EQ(prompt->size(), length) << rawValue.toStdString();
    }
}

TEST(AnalysisPrompts, TheTwoTranscriptTypesShareOneTextAndTheRestAreDistinct)
{
    EXPECT_EQ(AnalysisPrompts::prompt(QStringLiteral("Clean Transcription")),
              AnalysisPrompts::prompt(QStringLiteral("Clean Transcript")));
    // Default is a known type with an empty text, which differs from a name that has no prompt at
    // all.
    EXPECT_EQ(AnalysisPrompts::prompt(QStringLiteral("Default")), QString(""));
    QSet<QString> distinct;
    for (const auto &[rawValue, prompt] : AnalysisPrompts::all()) {
        if (!prompt.isEmpty())
            distinct.insert(prompt);
    }
    // Of the 39 types one is empty and two share a text: 39 - 1 - 1 = 37.
    EXPECT_EQ(distinct.size(), 37);
}

TEST(AnalysisPrompts, TextsKeepTheirExactCharacters)
{
    for (const auto &[rawValue, prompt] : AnalysisPrompts::all()) {
        const bool isActionItems = rawValue == QLatin1String("Action Items");
        EXPECT_EQ(prompt.contains(QLatin1Char('{')) || prompt.contains(QLatin1Char('"')), isActionItems)
            << rawValue.toStdString();
        EXPECT_FALSE(prompt.contains(QLatin1Char('\r')) || prompt.contains(QLatin1Char('\t')) || prompt.endsWith('\n'))
            << rawValue.toStdString();
        if (!prompt.isEmpty()) {
            // Section -1 is the text after the last newline, so the context tags must stand in the
            // last line. A newline at the end would make that section empty.
            EXPECT_TRUE(prompt.section(QLatin1Char('\n'), -1).contains(QLatin1String("<Context></Context>")))
                << rawValue.toStdString();
        }
    }
    const QString transcript = *AnalysisPrompts::prompt(QStringLiteral("Clean Transcription"));
    // Index 14 is the fifteenth line, as split counts from zero. The space at its end belongs to
    // the text.
    EXPECT_EQ(transcript.split(QLatin1Char('\n'))[14],
              QStringLiteral("Provide the highest quality, publication-ready transcription. "));
    EXPECT_TRUE(transcript.contains(QLatin1String("2. Ignore typo which can be corrected, when you the correction\n")));
    const QString summary = *AnalysisPrompts::prompt(QStringLiteral("Quick Summary"));
    EXPECT_EQ(summary.split(QLatin1Char('\n'))[8],
              QStringLiteral("Keep it brief but comprehensive. Focus on most critical information. "));
}

TEST(AnalysisPrompts, ATextThatIsNoAnalysisTypeHasNoPrompt)
{
    // The lookup neither folds case nor trims: a lower-case name and one with a space at the end
    // are as unknown as an invented one.
    EXPECT_FALSE(AnalysisPrompts::prompt(QStringLiteral("action items")).has_value());
    EXPECT_FALSE(AnalysisPrompts::prompt(QStringLiteral("Action Items ")).has_value());
    EXPECT_FALSE(AnalysisPrompts::prompt(QStringLiteral("Lecture Notes")).has_value());
}

} // namespace
} // namespace quorvel
