#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// Every kind of AI result a recording's chat room can hold: the cleaned
// transcript itself and 38 analyses. The raw value is both the display title
// and the text stored in a message's "analysisType".
enum class AnalysisType {
    transcription,
    cleanTranscript,
    actionItems,
    meetingMinutes,
    executiveSummary,
    decisionLog,
    riskAssessment,
    followUp,
    summary,
    keyInsights,
    swotAnalysis,
    problemSolution,
    recommendations,
    projectUpdate,
    nextSteps,
    teamSync,
    brainstormSummary,
    retrospective,
    contentIdeas,
    scriptOutline,
    socialPosts,
    keyQuotes,
    videoChapters,
    blogArticle,
    storyOutline,
    pressRelease,
    newsletter,
    complianceCheck,
    legalSummary,
    contractPoints,
    technicalSpecs,
    codeReview,
    bugReport,
    featureRequest,
    salesNotes,
    customerFeedback,
    marketResearch,
    competitorAnalysis,
    defaultType,
};

// The display title, e.g. "Clean Transcription" for `transcription`.
QString rawValue(AnalysisType type);
// The case whose raw value equals `text` exactly (case-sensitive, no trimming).
std::optional<AnalysisType> analysisTypeFromRawValue(const QString &text);
// The symbol name shown in menus and message headers (e.g. "text.quote").
QString icon(AnalysisType type);
// All 39 cases in declaration order.
const QList<AnalysisType> &allAnalysisTypes();

size_t qHash(AnalysisType type, size_t seed = 0);

} // namespace quorvel
