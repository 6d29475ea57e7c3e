/*
 * Ties each kind of analysis to its title and its symbol in one constexpr table, from which the
 * lookups, the case list and the hash are all derived. The title serves as stored identity as well
 * as display text, so the hash is taken from it too.
 */
#include "AnalysisType.h"

#include "platform/system/RawValueTable.h"

#include <QHashFunctions>

namespace quorvel {

namespace {

// Adds the symbol to the case and its raw value; the table template takes this row type just as it
// takes the plain two-column entry.
struct AnalysisTypeEntry
{
    AnalysisType value;
    const char *rawValue;
    const char *icon;
};

// Changing a title here also changes what is stored, and messages holding the old text would no
// longer match a case. The array length must equal the number of rows: std::array fills a missing
// row with zeros, which would be a second `transcription` with null texts. Symbols may repeat, as
// "doc.text.magnifyingglass" does, so a symbol does not identify a type.
constexpr RawValueTable analysisTypes(std::array<AnalysisTypeEntry, 39>{{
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
}});

} // namespace

QString rawValue(AnalysisType type)
{
    return analysisTypes.rawValue(type);
}

std::optional<AnalysisType> analysisTypeFromRawValue(const QString &text)
{
    // The first two titles differ only in their ending: "Clean Transcript" gives cleanTranscript,
    // "Clean Transcription" gives transcription.
    return analysisTypes.fromRawValue(text);
}

QString icon(AnalysisType type)
{
    const AnalysisTypeEntry *entry = analysisTypes.find(type);
    // A value with no row gives a null QString.
    return entry ? QString::fromUtf8(entry->icon) : QString();
}

const QList<AnalysisType> &allAnalysisTypes()
{
    static const QList<AnalysisType> cases = analysisTypes.allCases();
    return cases;
}

size_t qHash(AnalysisType type, size_t seed)
{
    // The QString argument selects Qt's own overload, so this does not call itself.
    return qHash(rawValue(type), seed);
}

} // namespace quorvel
