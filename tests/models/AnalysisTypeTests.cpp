// The 39 analysis kinds: case order, stored text and symbol of each.

#include "models/AnalysisType.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Compares the analysis kinds with a hand-written table of their texts and symbols. The main test
// walks the declared list and the table side by side, so a row's position counts as much as its
// content, and it also turns each text back into its kind. The other tests fix that reading is
// exact and that no two kinds share a text, without which the way back would be ambiguous.
struct Expected
{
    AnalysisType type;
    const char *rawValue;
    const char *icon;
};

// Rows must stand in the order of allAnalysisTypes(); a kind inserted in the middle needs its row
// at the same place, or the comparisons after it shift. Symbols may repeat: cleanTranscript and
// contractPoints share one. Texts may not, and "Clean Transcription" and "Clean Transcript" are
// two separate kinds.
const Expected expectedTypes[] = {
    {AnalysisType::transcription, "Clean Transcription", "text.quote"},
    {AnalysisType::cleanTranscript, "Clean Transcript", "doc.text.magnifyingglass"},
    {AnalysisType::actionItems, "Action Items", "checklist"},
    {AnalysisType::meetingMinutes, "Meeting Minutes", "doc.plaintext"},
    {AnalysisType::executiveSummary, "Executive Summary", "doc.text"},
    {AnalysisType::decisionLog, "Decision Log", "checkmark.circle.fill"},
    {AnalysisType::riskAssessment, "Risk Assessment", "exclamationmark.triangle"},
    {AnalysisType::followUp, "Follow-up Items", "clock.arrow.circlepath"},
    {AnalysisType::summary, "Quick Summary", "list.bullet.rectangle"},
    {AnalysisType::keyInsights, "Key Insights", "lightbulb.fill"},
    {AnalysisType::swotAnalysis, "SWOT Analysis", "square.grid.2x2"},
    {AnalysisType::problemSolution, "Problem & Solutions", "puzzlepiece.fill"},
    {AnalysisType::recommendations, "Recommendations", "star.fill"},
    {AnalysisType::projectUpdate, "Project Update", "chart.bar"},
    {AnalysisType::nextSteps, "Next Steps", "arrow.right.circle"},
    {AnalysisType::teamSync, "Team Sync Notes", "person.3.fill"},
    {AnalysisType::brainstormSummary, "Brainstorm Summary", "brain"},
    {AnalysisType::retrospective, "Retrospective", "arrow.clockwise"},
    {AnalysisType::contentIdeas, "Content Ideas", "rectangle.3.group.bubble"},
    {AnalysisType::scriptOutline, "Script Outline", "text.alignleft"},
    {AnalysisType::socialPosts, "Social Media Posts", "bubble.left.and.bubble.right"},
    {AnalysisType::keyQuotes, "Key Quotes", "quote.bubble"},
    {AnalysisType::videoChapters, "Video Chapters", "play.rectangle"},
    {AnalysisType::blogArticle, "Blog Article", "doc.richtext"},
    {AnalysisType::storyOutline, "Story Outline", "book.closed"},
    {AnalysisType::pressRelease, "Press Release", "newspaper"},
    {AnalysisType::newsletter, "Newsletter", "envelope.open"},
    {AnalysisType::complianceCheck, "Compliance Review", "checkmark.shield"},
    {AnalysisType::legalSummary, "Legal Summary", "scale.3d"},
    {AnalysisType::contractPoints, "Contract Points", "doc.text.magnifyingglass"},
    {AnalysisType::technicalSpecs, "Technical Specifications", "gear.badge"},
    {AnalysisType::codeReview, "Code Review Notes", "chevron.left.forwardslash.chevron.right"},
    {AnalysisType::bugReport, "Bug Report", "ladybug"},
    {AnalysisType::featureRequest, "Feature Requests", "plus.rectangle"},
    {AnalysisType::salesNotes, "Sales Notes", "chart.line.uptrend.xyaxis"},
    {AnalysisType::customerFeedback, "Customer Feedback", "person.crop.circle.badge.questionmark"},
    {AnalysisType::marketResearch, "Market Research", "magnifyingglass.circle"},
    {AnalysisType::competitorAnalysis, "Competitor Analysis", "arrow.up.and.down.and.arrow.left.and.right"},
    {AnalysisType::defaultType, "Default", "default"},
};

} // namespace

TEST(AnalysisTypeTest, EveryCaseHasItsTextAndSymbolInDeclarationOrder)
{
    const QList<AnalysisType> &all = allAnalysisTypes();
    // This has to stop the test on a mismatch, because the loop indexes the table by the list's
    // size. With 40 kinds and 39 rows, index 39 would read past the end of the table.
    ASSERT_EQ(all.size(), 39);
    for (qsizetype index = 0; index < all.size(); ++index) {
        const Expected &expected = expectedTypes[index];
        // Adds the row's text to any failure inside the loop, which would otherwise not tell which
        // kind was being compared.
        SCOPED_TRACE(expected.rawValue);
        EXPECT_EQ(all[index], expected.type);
        EXPECT_EQ(rawValue(expected.type), QString::fromUtf8(expected.rawValue));
        EXPECT_EQ(icon(expected.type), QString::fromUtf8(expected.icon));
        EXPECT_EQ(analysisTypeFromRawValue(rawValue(expected.type)), expected.type);
    }
}

TEST(AnalysisTypeTest, ReadingTextMatchesExactlyOrGivesNone)
{
    EXPECT_EQ(analysisTypeFromRawValue(QStringLiteral("Action Items")), AnalysisType::actionItems);
    // Neither case nor surrounding spaces are forgiven. The last text, "default", is the symbol of
    // defaultType; its stored text is "Default", so the lookup must give nothing.
    for (const char *text : {"action items", "Action Items ", " Action Items", "Lecture Notes", "", "default"})
        EXPECT_FALSE(analysisTypeFromRawValue(QString::fromUtf8(text)).has_value()) << text;
}

TEST(AnalysisTypeTest, RawValuesAreDistinct)
{
    QSet<QString> texts;
    for (AnalysisType type : allAnalysisTypes())
        texts.insert(rawValue(type));
    // A set keeps one copy of equal texts, so two kinds sharing a text would leave 38 entries
    // here.
    EXPECT_EQ(texts.size(), 39);
}
