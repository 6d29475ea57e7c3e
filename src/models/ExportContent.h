#pragma once

#include "AnalysisType.h"

#include <QSet>

namespace quorvel {

// The sections chosen for one export. An empty `selectedAnalyses` means
// every analysis of the recording.
struct ExportContent
{
    bool includeTranscription = true;
    bool includeSummary = true;
    bool includeAnalyses = true;
    bool includeMetadata = true;
    QSet<AnalysisType> selectedAnalyses;

    bool operator==(const ExportContent &) const = default;
};

} // namespace quorvel
