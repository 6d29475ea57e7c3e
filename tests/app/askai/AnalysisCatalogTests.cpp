/*
 * Pins down which analyses are offered as chips in each edition and which in the menu, and checks
 * that whatever is offered has a prompt to send. Types are compared by raw value, the same text
 * that is used to look up the prompt.
 */
#include "app/askai/AnalysisCatalog.h"

#include "ai/AnalysisPrompts.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Turns types into their raw values so that a failed comparison prints readable names.
QStringList titles(const QList<AnalysisType> &types)
{
    QStringList list;
    for (const AnalysisType type : types)
        list.append(rawValue(type));
    return list;
}

TEST(AnalysisCatalogTest, EachEditionHasItsOwnChipsInOrder)
{
    // The argument chooses the edition: false gives eight chips, true gives six. Their order
    // matters.
    EXPECT_EQ(titles(AnalysisCatalog::chipTypes(false)),
              (QStringList{"Quick Summary", "Key Insights", "Action Items", "Meeting Minutes", "Executive Summary",
                           "Decision Log", "Follow-up Items", "Recommendations"}));
    EXPECT_EQ(titles(AnalysisCatalog::chipTypes(true)),
              (QStringList{"Quick Summary", "Key Insights", "Key Quotes", "Action Items", "Next Steps",
                           "Problem & Solutions"}));
}

TEST(AnalysisCatalogTest, TheMenuOffersEveryAnalysisButTheTranscriptsAndPlainQuestions)
{
    const QStringList menu = titles(AnalysisCatalog::menuTypes());
    // Size, first and last entry catch an added, dropped or moved end entry without repeating the
    // whole menu.
    ASSERT_EQ(menu.size(), 36);
    EXPECT_EQ(menu.first(), QStringLiteral("Action Items"));
    EXPECT_EQ(menu.last(), QStringLiteral("Competitor Analysis"));
    for (const char *left : {"Clean Transcription", "Clean Transcript", "Default"})
        EXPECT_FALSE(menu.contains(QString::fromLatin1(left))) << left;
}

TEST(AnalysisCatalogTest, EveryOfferedAnalysisHasAPrompt)
{
    // Duplicates between the lists do no harm; they are just looked up twice.
    QList<AnalysisType> offered = AnalysisCatalog::menuTypes();
    offered += AnalysisCatalog::chipTypes(true);
    offered += AnalysisCatalog::chipTypes(false);
    for (const AnalysisType type : offered)
        EXPECT_TRUE(AnalysisPrompts::prompt(rawValue(type)).has_value()) << rawValue(type).toStdString();
}

} // namespace
} // namespace quorvel
