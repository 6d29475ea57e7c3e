/*
 * Turns analysis kinds into what the tab's views show. The two lists pick kinds in display order,
 * and entries() maps such a list to title and icon pairs, whose titles
 * AskAITabModel::runAnalysis() later parses back into a kind.
 */
#include "AnalysisCatalog.h"

#include <QVariantMap>

namespace quorvel {

QList<AnalysisType> AnalysisCatalog::chipTypes(bool lectureEdition)
{
    if (lectureEdition) {
        return {AnalysisType::summary,     AnalysisType::keyInsights, AnalysisType::keyQuotes,
                AnalysisType::actionItems, AnalysisType::nextSteps,   AnalysisType::problemSolution};
    }
    return {AnalysisType::summary,        AnalysisType::keyInsights,      AnalysisType::actionItems,
            AnalysisType::meetingMinutes, AnalysisType::executiveSummary, AnalysisType::decisionLog,
            AnalysisType::followUp,       AnalysisType::recommendations};
}

QList<AnalysisType> AnalysisCatalog::menuTypes()
{
    QList<AnalysisType> types;
    for (const AnalysisType type : allAnalysisTypes()) {
        // Filters by exclusion, so a kind added to allAnalysisTypes() shows up in the menu unless
        // it is named here.
        if (type != AnalysisType::transcription && type != AnalysisType::cleanTranscript
            && type != AnalysisType::defaultType)
            types.append(type);
    }
    return types;
}

QVariantList AnalysisCatalog::entries(const QList<AnalysisType> &types)
{
    QVariantList list;
    for (const AnalysisType type : types)
        list.append(QVariantMap{{QStringLiteral("title"), rawValue(type)}, {QStringLiteral("icon"), icon(type)}});
    return list;
}

} // namespace quorvel
