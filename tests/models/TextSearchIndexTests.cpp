// The transcripts' search index: it answers as a case-blind search of the
// text would, only without reading texts that cannot match.

#include "models/TextSearchIndex.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Holds umlauts in both cases, so that "münchen" finds "MÜNCHEN" only if case folding goes beyond
// ASCII.
const QString transcript = QStringLiteral("Anna: the Budget for the Offsite is fixed. Jürgen agrees; MÜNCHEN in May.");

} // namespace

TEST(TextSearchIndexTest, AnswersAsACaseBlindSearchOfTheText)
{
    TextSearchIndex index;
    index.insert(QStringLiteral("rec"), TextSearchIndex::Entry::make(transcript));
    // Lengths from one character upwards, with hits and misses. "xy" and "fixed agrees" are the
    // telling misses: their parts occur in the text, but not next to each other.
    const char *queries[] = {"a",       "z",
                             "bu",      "budget",
                             "BUDGET",  "the budget for",
                             "münchen", "jÜrgen",
                             "budgets", "offsite is fixed.",
                             "may.",    "q",
                             "xy",      "fixed agrees"};
    for (const char *query : queries) {
        const QString text = QString::fromUtf8(query);
        // QString's own case-blind search supplies the expected answer, so the table needs no
        // hand-written results.
        EXPECT_EQ(index.matches(QStringLiteral("rec"), TextSearchIndex::Query(text)),
                  transcript.contains(text, Qt::CaseInsensitive))
            << query;
    }
    // Every piece of the text is found: the index never hides a match.
    for (qsizetype start = 0; start < transcript.size(); ++start) {
        // Pieces of one to six characters from each start, cut short at the end of the text, so
        // spaces, punctuation and umlauts fall at varying places.
        for (qsizetype length = 1; length <= 6 && start + length <= transcript.size(); ++length) {
            const QString piece = transcript.mid(start, length);
            EXPECT_TRUE(index.matches(QStringLiteral("rec"), TextSearchIndex::Query(piece))) << piece.toStdString();
        }
    }
    EXPECT_FALSE(index.matches(QStringLiteral("other"), TextSearchIndex::Query(QStringLiteral("a"))));
    // An empty query matches nothing, unlike QString::contains, which is why it is tested apart
    // from the table.
    EXPECT_FALSE(index.matches(QStringLiteral("rec"), TextSearchIndex::Query(QString())));
    EXPECT_EQ(index.text(QStringLiteral("rec")), transcript) << "kept as written, for copying";
    index.remove(QStringLiteral("rec"));
    // After removal the lookup gives a result that tests as false, not the old text.
    EXPECT_FALSE(index.text(QStringLiteral("rec")));
}
