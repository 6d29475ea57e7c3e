#pragma once

#include "models/AnalysisType.h"

#include <QList>
#include <QVariantList>

namespace quorvel {

// Which analyses the Ask AI tab offers: the edition's chips and the
// "Analyze" menu. Every type named here has a prompt of its own.
class AnalysisCatalog
{
public:
    // Meeting edition: the eight analyses a meeting is usually asked for.
    // Lecture edition: the analyses that serve a student's review (summary,
    // insights, quotes to cite, homework as action items, next steps,
    // problems and their solutions); the meeting-only ones (minutes, decision
    // log, executive summary, follow-ups) are left to the menu.
    static QList<AnalysisType> chipTypes(bool lectureEdition);
    // Every analysis a user may run, in declaration order: all but the
    // transcript kinds and the plain question ("Default"). Same in both
    // editions.
    static QList<AnalysisType> menuTypes();
    // For views: one map per type with "title" (the raw value) and "icon".
    static QVariantList entries(const QList<AnalysisType> &types);
};

} // namespace quorvel
