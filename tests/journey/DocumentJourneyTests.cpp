// A student's study documents through the real application, driven by key
// and mouse events on its window: sign up, import a PDF of lecture notes and
// a text file through File > Import, find both in the library under their
// file names, open the PDF, read its text in the Transcript tab, get the fake
// provider's summary, and ask the Ask AI tab a question about it whose
// streamed answer shows; what the provider was sent holds the document's
// text. No speech model: the documents bring their text.

#include "JourneyFixture.h"

#include "fakes/ChatStreams.h"
#include "support/DocumentFixtures.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

class DocumentJourneyTest : public JourneyFixture
{
};

TEST_F(DocumentJourneyTest, ImportAPdfAndATextFileThenReadSummariseAndAskAboutThePdf)
{
    ASSERT_NO_FATAL_FAILURE(
        signUp(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"), QStringLiteral("engine1843")));

    const QString folder = QDir::home().filePath(QStringLiteral("Study"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString firstPage = QStringLiteral("The engine weaves algebraic patterns");
    const QString secondPage = QStringLiteral("Note G computes the Bernoulli numbers");
    writeTextPdf(folder + QStringLiteral("/Engine notes.pdf"), {firstPage, secondPage});
    const QString readingList = QStringLiteral("Read the sketch by Menabrea before Monday.");
    writeFileBytes(folder + QStringLiteral("/Reading list.txt"), readingList.toUtf8());

    ASSERT_NO_FATAL_FAILURE(
        importThroughDialog(folder, {QStringLiteral("Engine notes.pdf"), QStringLiteral("Reading list.txt")}));
    QQuickItem *list = recordingList();
    ASSERT_TRUE(list) << "the library lists the imports";
    QAbstractItemModel *rows = rowsOf(list);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(advanceUntil([&] { return rows->rowCount() == 2; })) << rows->rowCount() << " rows";
    const QString notes = idOfTitle(rows, QStringLiteral("Engine notes"));
    const QString reading = idOfTitle(rows, QStringLiteral("Reading list"));
    EXPECT_FALSE(notes.isEmpty()) << "the PDF is listed under its file name";
    EXPECT_FALSE(reading.isEmpty()) << "the text file is listed under its file name";
    EXPECT_FALSE(isShowing(QStringLiteral("Import failed")));

    // Opening the PDF asks the provider for the summary it has none of.
    const QString summary = QStringLiteral("The notes on the engine end with Note G.");
    m_server.enqueue(chatStream(summary));
    ASSERT_NO_FATAL_FAILURE(openRow(list, notes, true));
    click(waitForItem("tab1"));
    QQuickItem *transcript = waitForItem("transcriptText");
    ASSERT_TRUE(transcript) << "the document's text is its transcript";
    EXPECT_TRUE(shownText(transcript).contains(firstPage)) << shownText(transcript).toStdString();
    EXPECT_TRUE(shownText(transcript).contains(secondPage)) << shownText(transcript).toStdString();

    click(waitForItem("tab0"));
    EXPECT_TRUE(advanceUntil([&] { return isShowing(summary); })) << "the Summary tab shows the provider's summary";
    ASSERT_EQ(m_server.requestCount(), 1);
    EXPECT_TRUE(sentToProvider(m_server).contains(secondPage)) << "the summary is made from the document's text";
    EXPECT_TRUE(advanceUntil([&] {
        QQuickItem *row = rowItem(list, notes);
        QQuickItem *line = row ? row->findChild<QQuickItem *>(QStringLiteral("summaryLabel")) : nullptr;
        return line && line->isVisible() && shownText(line) == summary;
    })) << "the library row shows the summary too";

    // A question about it from the Ask AI tab; the answer streams in.
    const QString answer = QStringLiteral("Note G sets out the Bernoulli numbers.");
    m_server.enqueue(chatStream(answer));
    click(waitForItem("tab2"));
    QQuickItem *question = waitForItem("questionField");
    ASSERT_TRUE(question);
    ASSERT_TRUE(processEventsUntil([&] { return question->isEnabled(); })) << "the document opens the composer";
    ASSERT_NO_FATAL_FAILURE(typeInto("questionField", QStringLiteral("What does Note G compute")));
    click(waitForItem("sendButton"));
    EXPECT_TRUE(advanceUntil([&] { return isShowing(answer); })) << "the answer shows in the conversation";
    ASSERT_EQ(m_server.requestCount(), 2);
    const QString asked = QString::fromUtf8(m_server.requests().constLast().body);
    EXPECT_TRUE(asked.contains(QStringLiteral("What does Note G compute")));
    EXPECT_TRUE(asked.contains(firstPage)) << "the question goes with the document's text";

    // The text file opens with its text too.
    m_server.enqueue(chatStream(QStringLiteral("A reminder to read Menabrea.")));
    ASSERT_NO_FATAL_FAILURE(openRow(list, reading, false));
    click(waitForItem("tab1"));
    EXPECT_TRUE(advanceUntil([&] { return isShowing(readingList); })) << "the text file's text is its transcript";
}
