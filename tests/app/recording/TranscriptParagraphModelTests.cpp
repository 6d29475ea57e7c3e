/*
 * Checks how a transcript is split into paragraph rows and how the model moves from one text to
 * the next. The splitting is tested through the static paragraphsOf() alone, the updates through
 * signal spies on a model whose setText() is called repeatedly.
 */
#include "app/recording/TranscriptParagraphModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace quorvel;

namespace {

QString sentences(int count)
{
    QStringList words;
    // Zero padding to four digits keeps each sentence at 43 characters, so the expected row count
    // can be worked out: 22 sentences with their spaces make 967 characters, and 4000 / 22 rounds
    // up to 182 rows.
    for (int sentence = 0; sentence < count; ++sentence)
        words.append(
            QStringLiteral("Sentence number %1 says a few words more.").arg(sentence, 4, 10, QLatin1Char('0')));
    return words.join(QLatin1Char(' '));
}

// A long transcript becomes rows of about a thousand characters cut after a
// sentence, and nothing of it is lost.
TEST(TranscriptParagraphModelTest, ALongLineIsCutAfterSentencesAndNothingIsLost)
{
    const struct
    {
        const char *name;
        QString text;
        int rows;
    } cases[] = {
        {"one short line", QStringLiteral("We ship on Monday."), 1},
        {"lines", QStringLiteral("First.\nSecond.\n\nFourth."), 4},
        {"a three-hour chunked transcript", sentences(4000), 182},
        {"one word without spaces", QString(4000, QLatin1Char('x')), 4},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QStringList rows = TranscriptParagraphModel::paragraphsOf(testCase.text);
        EXPECT_EQ(rows.size(), testCase.rows);
        for (const QString &row : rows)
            EXPECT_LE(row.size(), TranscriptParagraphModel::paragraphLength * 3 / 2);
        QString joined = rows.join(QLatin1Char('\n'));
        QString original = testCase.text;
        // A cut may swallow the space between two sentences, so both sides are compared without
        // spaces and line breaks. remove() changes the string in place, hence the copies.
        EXPECT_EQ(joined.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')),
                  original.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));
        // Only a text with spaces and without line breaks must be cut after a sentence; the single
        // long word has no such place.
        if (testCase.rows > 1 && !testCase.text.contains(QLatin1Char('\n'))
            && testCase.text.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(rows.first().endsWith(QLatin1Char('.'))) << "cut after a sentence";
        }
    }
}

// An edit of one paragraph changes one row; the list is never reset.
TEST(TranscriptParagraphModelTest, RowsChangeOneByOne)
{
    TranscriptParagraphModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setText(QStringLiteral("a\nb\nc"));
    model.setText(QStringLiteral("a\nB\nc"));
    model.setText(QStringLiteral("a\nB"));

    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), TranscriptParagraphModel::TextRole).toString(), QStringLiteral("B"));
    // The first setText() fills the empty model with three rows in one insertion.
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    // An empty text gives no rows at all, although an empty line inside a text does count as a
    // row.
    model.setText(QString());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
