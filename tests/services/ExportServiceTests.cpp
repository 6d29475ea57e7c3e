// Exports of a recording: what is gathered, the file names, the Markdown and
// plain-text files byte for byte, and the PDF as a PDF reader sees it.

#include "models/ExportData.h"
#include "models/LibraryDateFormat.h"
#include "services/ExportService.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cerrno>
#include <ctime>

using namespace quorvel;

namespace {

// The title packs in what the exports treat specially: a colon and a slash that a file name cannot
// keep, an "ß" that grows when upper-cased, an emoji joined from two others, and an "e" followed
// by a combining accent. Changing it changes the expected file names, the byte-for-byte texts and
// the length of the plain-text underline.
const QString fixtureTitle = QStringLiteral("Q3: Plan/Review — Straße 👩‍💻 Cafe\u0301");
// The speaker labels, times and "[BLANK_AUDIO]" marker are expected back unchanged in both text
// formats.
const QString fixtureTranscript =
    QStringLiteral("[00:00] Speaker 1: Hello, naïve café.\n[BLANK_AUDIO]\n[00:05] Speaker 2: Bye 👋🏽.");

// Sets only the type and the text. A test that needs more, such as a timestamp or the AI flag,
// sets it on the returned message.
Message message(std::optional<AnalysisType> type, const QString &text)
{
    Message message;
    message.analysisType = type;
    message.messageText = text;
    return message;
}

// A recording with an empty summary, a transcript with markers and two
// analyses, made on 5 March 2025 at 14:07:09 UTC.
ExportData fixture()
{
    ExportData data;
    data.title = fixtureTitle;
    // The time is given in UTC, and the tests that print it run with the zone set to UTC, so
    // 14:07:09 appears as 14:07:09Z in Markdown and 2:07 PM in plain text.
    data.date = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // The fraction is dropped: 3725.4 s is 62 × 60 + 5.4, written as "62m 5s".
    data.duration = 3725.4;
    data.transcription = fixtureTranscript;
    // Present but empty, which is not the same as std::nullopt. The exports still write no Summary
    // heading for it.
    data.summary = QString();
    // Unlike an empty summary, the second analysis keeps its heading although it has no text, so
    // the expected documents show "Action Items" with nothing below it.
    data.analyses = {{AnalysisType::meetingMinutes, QStringLiteral("## Notes\n- **one**")},
                     {AnalysisType::actionItems, QString()}};
    return data;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected bytes fails
// rather than crashes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A poppler tool's output, or the test fails.
QByteArray runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // False both when the tool could not be started and when it is still running after 60 seconds,
    // so a missing tool fails the test just as a hanging one does.
    const bool finished = process.waitForFinished(60000);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. The caller therefore goes on with whatever output there is, perhaps none.
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Pages count from 1, and the default 0 means the whole document. For a single page the same
// number is passed as first and last.
QString pdfText(const QString &pdf, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The closing "-" makes pdftotext write to standard output, which runTool collects, instead of
    // to a file beside the PDF.
    arguments << pdf << QStringLiteral("-");
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), arguments));
}

int pageCount(const QString &pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    // Without a match the capture is empty and toInt() gives 0, so a lower bound on the page count
    // also catches a failed run.
    return pages.match(QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}))).captured(1).toInt();
}

// The first page drawn at 72 dots per inch: one pixel per point.
QImage firstPage(const QString &pdf, const QString &folder)
{
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    // With -singlefile the tool adds no page number to the prefix, so the picture is exactly
    // "page.png". A second call with the same folder overwrites it, which is fine because QImage
    // has already loaded the first. If nothing was drawn, the returned image is null.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
             prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace

// Gives each test its own temporary folder, the UTC zone and the US English locale, since the
// written dates and the PDF's paper size depend on the environment. Tests that only need a result
// call service() afresh for each export; those that read failure() must keep one ExportService,
// because the message belongs to the object that failed.
class ExportServiceTest : public test::TestEnvironment
{
protected:
    void SetUp() override
    {
        TestEnvironment::SetUp();
        // Read before the next line overwrites it, so that TearDown has the former value.
        m_zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library caches the zone, and tzset() makes it read the changed variable again.
        tzset();
        // Fixes the "March 5, 2025 at 2:07 PM" form and US Letter paper, whatever the machine's
        // own locale is.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(m_folder.isValid());
    }
    void TearDown() override
    {
        // Also undoes a locale set inside a test, such as the German one used for A4 paper. The
        // base class is torn down last, the reverse of SetUp.
        QLocale::setDefault(QLocale::c());
        qputenv("TZ", m_zone);
        tzset();
        TestEnvironment::TearDown();
    }

    QString folder() const { return m_folder.path(); }
    // A default stop_token has no stop source behind it, so an export made with it cannot be
    // stopped. Only the test of stopping passes a real one.
    ExportService service(std::stop_token stop = {}) const { return ExportService(folder(), std::move(stop)); }

    // A PDF takes two steps, unlike the text formats: the content is first laid out as a
    // QTextDocument, then that document is written to a file named after the title. The document
    // is owned here and lives until the writing is done. The result is the file's path, or nothing
    // on failure.
    std::optional<QString> exportPDF(const ExportData &data, const ExportContent &content = {}) const
    {
        const ExportService exporter = service();
        const std::unique_ptr<QTextDocument> document = exporter.makeExportAttributedString(data, content);
        return exporter.exportPDF(*document, data.title);
    }

private:
    // Removed with its contents when the test object is destroyed. Since GoogleTest makes a new
    // object for each test, no export is left for the next one to find.
    QTemporaryDir m_folder;
    QByteArray m_zone;
};

TEST_F(ExportServiceTest, MarkdownIsWrittenByteForByte)
{
    // A default ExportContent includes the details, the transcript, the summary and the analyses;
    // its empty selection of analyses means no restriction.
    const std::optional<QString> path = service().exportMarkdown(fixture(), {});
    ASSERT_TRUE(path);
    // The colon and the slash each become an underscore, while the spaces, the dash, the emoji and
    // the separate accent stay as they are.
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Q3_ Plan_Review — Straße 👩‍💻 Cafe\u0301.md"));
    // Read and write for the owner only, as a recording's text is private.
    EXPECT_EQ(test::modeOf(*path), 0600);
    // Built from sections separated by a blank line. Texts go in untouched, so the "## Notes"
    // inside an analysis stays at the same heading level as the section around it.
    const QString expected =
        QStringLiteral("---\n"
                       "title: \"Q3: Plan/Review — Straße 👩‍💻 Cafe\u0301\"\n"
                       "date: 2025-03-05T14:07:09Z\n"
                       "duration: 62m 5s\n"
                       "source: Quorvel\n"
                       "---\n"
                       "\n"
                       "# Q3: Plan/Review — Straße 👩‍💻 Cafe\u0301\n"
                       "\n"
                       "## Transcription\n"
                       "\n"
                       "[00:00] Speaker 1: Hello, naïve café.\n[BLANK_AUDIO]\n[00:05] Speaker 2: Bye 👋🏽.\n"
                       "\n"
                       "## Meeting Minutes\n"
                       "\n"
                       "## Notes\n- **one**\n"
                       "\n"
                       "## Action Items\n"
                       "\n"
                       "\n"
                       "\n"
                       "---\n"
                       "*Exported from Quorvel*\n");
    EXPECT_EQ(readAll(*path), expected.toUtf8());
}

// The counterpart of the Markdown test, on the same recording. Titles and headings are upper-cased
// and underlined, the date follows the locale instead of ISO 8601, and the Markdown marks inside
// an analysis stay in the text as typed.
TEST_F(ExportServiceTest, PlainTextIsWrittenByteForByte)
{
    const std::optional<QString> path = service().exportPlainText(fixture(), {});
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Q3_ Plan_Review — Straße 👩‍💻 Cafe\u0301.txt"));
    // 31 characters in the title: the emoji sequence and the accented e
    // count once; "ß" becomes "SS" above an underline that is not longer.
    const QString expected =
        QStringLiteral("Q3: PLAN/REVIEW — STRASSE 👩‍💻 CAFE\u0301\n"
                       "===============================\n"
                       "\n"
                       "Date: March 5, 2025 at 2:07 PM\n"
                       "Duration: 62m 5s\n"
                       "\n"
                       "----------------------------------------\n"
                       "\n"
                       "TRANSCRIPTION\n"
                       "-------------\n"
                       "[00:00] Speaker 1: Hello, naïve café.\n[BLANK_AUDIO]\n[00:05] Speaker 2: Bye 👋🏽.\n"
                       "\n"
                       "MEETING MINUTES\n"
                       "---------------\n"
                       "## Notes\n- **one**\n"
                       "\n"
                       "ACTION ITEMS\n"
                       "------------\n"
                       "\n"
                       "\n"
                       "----------------------------------------\n"
                       "Exported from Quorvel\n");
    // Compared as UTF-8 bytes, so a byte order mark, other line endings or a composed "é" in place
    // of the letter and its accent would all fail.
    EXPECT_EQ(readAll(*path), expected.toUtf8());
}

TEST_F(ExportServiceTest, SectionsFollowTheChosenContent)
{
    ExportData data = fixture();
    data.title = QStringLiteral("Say \"hi\" \\ there\nnext");
    data.summary = QStringLiteral("Short.");
    ExportContent content;
    content.includeTranscription = false;
    // Narrows the analyses to one type: the meeting minutes are in the data but must be missing
    // from the result.
    content.selectedAnalyses = {AnalysisType::actionItems};
    // The front matter stays one valid line whatever the title holds; the
    // heading keeps the title as it is.
    EXPECT_EQ(ExportService::markdownDocument(data, content),
              QStringLiteral("---\ntitle: \"Say \\\"hi\\\" \\\\ there\\nnext\"\ndate: 2025-03-05T14:07:09Z\n"
                             "duration: 62m 5s\nsource: Quorvel\n---\n\n# Say \"hi\" \\ there\nnext\n\n"
                             "## Summary\n\nShort.\n\n## Action Items\n\n\n\n---\n*Exported from Quorvel*\n"));

    // Every section off: the underlined title, the details and the footer.
    data.title = QStringLiteral("Plan");
    // By position: transcription, summary, analyses, details, then the selected analysis types.
    // With no section between them, the rule after the details and the one before the footer
    // follow each other.
    const ExportContent detailsOnly{false, false, false, true, {}};
    EXPECT_EQ(ExportService::plainTextDocument(data, detailsOnly),
              QStringLiteral("PLAN\n====\n\nDate: March 5, 2025 at 2:07 PM\nDuration: 62m 5s\n\n") + QString(40, u'-')
                  + QStringLiteral("\n\n") + QString(40, u'-') + QStringLiteral("\nExported from Quorvel\n"));
    // Switching the details off removes the whole front matter, so the document begins with the
    // heading.
    const ExportContent nothing{false, false, false, false, {}};
    EXPECT_EQ(ExportService::markdownDocument(data, nothing),
              QStringLiteral("# Plan\n\n---\n*Exported from Quorvel*\n"));

    // A selection that matches no analysis writes none.
    content.selectedAnalyses = {AnalysisType::swotAnalysis};
    EXPECT_FALSE(ExportService::markdownDocument(data, content).contains(QStringLiteral("## Action Items")));
}

// An "Action Items" analysis answers with JSON: each format writes the list
// the recording's window shows (the words as written, the assignee, due date
// and priority below), never the JSON; a reply that is no payload, and any
// other analysis, stays its text.
TEST_F(ExportServiceTest, StructuredResultsAreWrittenAsTheListTheWindowShows)
{
    ExportData data = fixture();
    // Takes away the transcript, so what is compared below comes from the analyses alone.
    data.transcription.reset();
    // Four replies for four paths: a payload inside a code fence, a payload with an empty list, an
    // "Action Items" reply that is plain prose, and the same empty payload under another type.
    // Only the first two are turned into a list or the "No action items" sentence.
    data.analyses = {
        {AnalysisType::actionItems,
         QStringLiteral("```json\n{\"actionItems\": [{\"text\": \"Ship *v1.2* to <QA>\", \"assignee\": \"Ada\", "
                        "\"dueDate\": \"Friday\", \"priority\": \"high\"}, {\"text\": \"Book the room\", "
                        "\"assignee\": \"\"}]}\n```")},
        {AnalysisType::actionItems, QStringLiteral("{\"actionItems\": []}")},
        {AnalysisType::actionItems, QStringLiteral("No tasks were agreed.")},
        {AnalysisType::meetingMinutes, QStringLiteral("{\"actionItems\": []}")},
    };
    const ExportContent content{false, false, true, false, {}};
    const QString markdown = ExportService::markdownDocument(data, content);
    // Characters that Markdown would read as marks are escaped, so "*v1.2*" is shown with its
    // stars and "<QA>" is not taken for a tag. The two spaces ending the item's first line force a
    // line break, and the two leading the next keep the details inside the item. "Book the room"
    // has an empty assignee and no other details, so it gets no second line.
    EXPECT_TRUE(markdown.contains(QStringLiteral("## Action Items\n\n- Ship \\*v1\\.2\\* to \\<QA\\>  \n"
                                                 "  *Ada · Friday · high*\n- Book the room\n\n")))
        << markdown.toStdString();
    // Plain text needs no escapes, so the item's words stand as written. With the details off, the
    // rule that normally follows them is gone too, and the first section comes straight after the
    // title.
    EXPECT_EQ(ExportService::plainTextDocument(data, content),
              QStringLiteral("Q3: PLAN/REVIEW — STRASSE 👩‍💻 CAFE\u0301\n===============================\n\n"
                             "ACTION ITEMS\n------------\n- Ship *v1.2* to <QA>\n  Ada · Friday · high\n- Book the "
                             "room\n\nACTION ITEMS\n------------\nNo action items found in this recording.\n\n"
                             "ACTION ITEMS\n------------\nNo tasks were agreed.\n\n"
                             "MEETING MINUTES\n---------------\n{\"actionItems\": []}\n\n")
                  + QString(40, u'-') + QStringLiteral("\nExported from Quorvel\n"));

    const std::optional<QString> pdf = exportPDF(data, content);
    ASSERT_TRUE(pdf);
    const QString text = pdfText(*pdf);
    for (const char *shown : {"Ship *v1.2* to <QA>", "Ada · Friday · high", "Book the room",
                              "No action items found in this recording.", "No tasks were agreed."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << " in\n" << text.toStdString();
    // Looks for the key "text" and not "actionItems", because the meeting minutes rightly show
    // {"actionItems": []} as their text.
    EXPECT_FALSE(text.contains(QStringLiteral("\"text\""))) << text.toStdString();
}

// A failed request's reply is no analysis: no export carries it. An item's
// due date is written as the Tasks tab shows it, read from when the reply
// was written ("friday" on Thursday 24 December 2026 is the 25th).
TEST_F(ExportServiceTest, ExportsLeaveOutFailedRepliesAndWriteDueDatesAsTheAppShowsThem)
{
    const QDateTime thursday(QDate(2026, 12, 24), QTime(12, 0), Qt::UTC);
    // Stamps each reply with the Thursday, because a relative due date is counted from the reply's
    // own time.
    const auto reply = [&](AnalysisType type, const QString &text) {
        Message answer = message(type, text);
        answer.isAI = true;
        answer.timestamp = store::Timestamp::fromDateTime(thursday);
        return answer;
    };
    const QString failure = Message::failedReplyText(QStringLiteral("openai/gpt-oss-120b"),
                                                     QStringLiteral("No service is configured for Groq: set it up "
                                                                    "in Settings > Models."));
    // One good reply between two failed ones. The first failure shares its type with the good
    // reply, so leaving out failures must depend on the reply itself and not on its type.
    const QList<Message> messages = {
        reply(AnalysisType::actionItems, failure),
        reply(AnalysisType::actionItems,
              QStringLiteral("{\"actionItems\": [{\"text\": \"Send the budget\", \"assignee\": \"John\", "
                             "\"dueDate\": \"friday\", \"priority\": \"high\"}, {\"text\": \"Book\", "
                             "\"dueDate\": \"after the launch\"}]}")),
        reply(AnalysisType::keyInsights, failure),
    };
    Recording local;
    local.fileName = QStringLiteral("Budget review.wav");
    local.createdAt = thursday;
    const ExportData data = makeExportData(local, std::nullopt, messages, thursday);
    // Fatal, because the checks below only mean something if exactly the one good reply was kept.
    ASSERT_EQ(data.analyses.size(), 1);
    EXPECT_EQ(data.title, QStringLiteral("Budget review")) << "an imported file is named by its name";

    const ExportContent content{false, false, true, false, {}};
    const std::optional<QString> pdf = exportPDF(data, content);
    ASSERT_TRUE(pdf);
    // The three formats are gathered as plain strings so that the same checks run on each; the
    // name is only there to tell which one failed.
    const struct
    {
        const char *format;
        QString text;
    } written[] = {
        {"markdown", ExportService::markdownDocument(data, content)},
        {"text", ExportService::plainTextDocument(data, content)},
        {"pdf", pdfText(*pdf)},
    };
    for (const auto &w : written) {
        EXPECT_FALSE(w.text.contains(QStringLiteral("Error ("))) << w.format << ":\n" << w.text.toStdString();
        // Case is ignored because plain text writes its headings in capitals.
        EXPECT_FALSE(w.text.contains(QStringLiteral("Key Insights"), Qt::CaseInsensitive)) << w.format;
        // Exactly one heading: a second would mean that the failed reply of the same type got a
        // section of its own.
        EXPECT_EQ(w.text.count(QStringLiteral("Action Items"), Qt::CaseInsensitive), 1) << w.format;
        // "friday" has become a full date, while the words "after the launch", which give no date,
        // are kept as they are.
        EXPECT_TRUE(w.text.contains(QStringLiteral("John · Dec 25, 2026 · high"))) << w.format << ":\n"
                                                                                   << w.text.toStdString();
        EXPECT_TRUE(w.text.contains(QStringLiteral("after the launch"))) << w.format << ": a date it cannot read";
    }
}

// Where an export names the application, the lecture edition's names itself.
TEST_F(ExportServiceTest, TheLectureEditionsExportsNameIt)
{
    useEdition(AppInfo::Edition::Lecture);
    const ExportData data = fixture();
    EXPECT_TRUE(ExportService::markdownDocument(data, {}).contains(QStringLiteral("source: Lectorix\n")));
    EXPECT_TRUE(ExportService::markdownDocument(data, {}).endsWith(QStringLiteral("*Exported from Lectorix*\n")));
    EXPECT_TRUE(ExportService::plainTextDocument(data, {}).endsWith(QStringLiteral("\nExported from Lectorix\n")));
    const std::optional<QString> pdf = exportPDF(data);
    ASSERT_TRUE(pdf);
    // The PDF names the application in its metadata, which the page text does not show, so pdfinfo
    // is asked instead of pdftotext.
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {*pdf}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Lectorix")))) << info.toStdString();
    // The fixture's own texts do not contain the other name, so finding it here means the exporter
    // wrote it.
    for (const QString &document :
         {ExportService::markdownDocument(data, {}), ExportService::plainTextDocument(data, {}), info})
        EXPECT_FALSE(document.contains(QStringLiteral("Quorvel"))) << document.toStdString();
}

TEST_F(ExportServiceTest, FileNamesAreCleanedAndFitTheFileSystem)
{
    const QString family = QStringLiteral("👩‍💻"); // 11 bytes of UTF-8
    const QString accented = QStringLiteral("e\u0301");   // 3 bytes
    // Two limits apply: 100 characters, and the bytes that still leave room for an extension. The
    // plain "a" title meets the first, the emoji and accented ones the second. The title with a
    // null character is given its length, because otherwise it would end at the null.
    const struct
    {
        QString title;
        QString baseName;
    } cases[] = {
        {QStringLiteral("Q3: Plan/Review"), QStringLiteral("Q3_ Plan_Review")},
        {QString(150, u'a'), QString(100, u'a')},
        {QString(), QStringLiteral("recording_export")},
        {QStringLiteral("/\\?%*|\"<>:"), QString(10, u'_')},
        {QString::fromUtf16(u"a\0b", 3), QStringLiteral("a_b")},
        {QStringLiteral(" dots. and spaces "), QStringLiteral(" dots. and spaces ")},
        // Nothing that breaks the line or turns the reading direction.
        {QStringLiteral("a\nb\r\nc\td\u2028e\u2029f"), QStringLiteral("a_b__c_d_e_f")},
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoice_fdp.exe")},
        {QStringLiteral("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x"), QStringLiteral("________x")},
        // Cut by bytes too, between characters: 22 × 11 = 242 bytes.
        {family.repeated(150), family.repeated(22)},
        // 83 × 3 = 249 bytes; the combining mark stays with its letter.
        {accented.repeated(150), accented.repeated(83)},
    };
    for (const auto &testCase : cases) {
        const QString name = sanitizedExportFileName(testCase.title);
        EXPECT_EQ(name, testCase.baseName) << testCase.title.toStdString();
        // 255 bytes is the usual limit for one file name, here with its extension. 83 accented
        // letters take 249 bytes, or 253 with ".pdf"; one more would make 256.
        EXPECT_LE((name + QStringLiteral(".pdf")).toUtf8().size(), 255);
    }
}

// A suggested name is gentler than the cleaned one: the colon and the question mark stay, and only
// the slash, control characters and direction marks become underscores. Right-to-left letters are
// kept; only the invisible marks around them are replaced. The extension is added even when the
// title seems to end in one.
TEST_F(ExportServiceTest, SuggestedNamesKeepTheTitleButNotWhatBreaksOrTurnsTheLine)
{
    const struct
    {
        QString title;
        QString suggested;
    } cases[] = {
        {QStringLiteral("Q3: Plan/Review?"), QStringLiteral("Q3: Plan_Review?.pdf")},
        {QString::fromUtf16(u"a\0b", 3), QStringLiteral("a_b.pdf")},
        {QStringLiteral("two\nlines\tand\rmore"), QStringLiteral("two_lines_and_more.pdf")},
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoice_fdp.exe.pdf")},
        {QStringLiteral("\u2067\u05E9\u05DC\u05D5\u05DD\u2069 notes"),
         QStringLiteral("_\u05E9\u05DC\u05D5\u05DD_ notes.pdf")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(suggestedExportFileName(testCase.title, ExportFormat::pdf), testCase.suggested)
            << testCase.title.toStdString();
}

TEST_F(ExportServiceTest, TextFilesArePrivateAndReplaceTheirFormerExport)
{
    ExportData data = fixture();
    const std::optional<QString> first = service().exportPlainText(data, {});
    data.transcription = QStringLiteral("Second take.");
    const std::optional<QString> second = service().exportPlainText(data, {});
    ASSERT_TRUE(first && second);
    // The name depends on the title alone, so a second export takes the first one's place and does
    // not get a numbered name.
    EXPECT_EQ(*first, *second);
    EXPECT_TRUE(readAll(*second).contains("Second take."));
    // Checked again after the replacement, since a rewritten file could have ended up with other
    // permissions.
    EXPECT_EQ(test::modeOf(*second), 0600);
}

TEST_F(ExportServiceTest, AFailedWriteGivesNoFileAndSaysWhy)
{
    // The folder does not exist and the exporter does not create it, so each of the three formats
    // fails when it tries to write.
    const ExportService exporter(QDir(folder()).filePath(QStringLiteral("missing")));
    // Takes the system's own wording, so the test does not depend on how a platform phrases the
    // error.
    const QString missing = qt_error_string(ENOENT);
    EXPECT_FALSE(exporter.exportMarkdown(fixture(), {}));
    EXPECT_TRUE(exporter.failure().endsWith(missing)) << exporter.failure().toStdString();
    EXPECT_FALSE(exporter.exportPlainText(fixture(), {}));
    EXPECT_TRUE(exporter.failure().endsWith(missing)) << exporter.failure().toStdString();
    QTextDocument document(QStringLiteral("text"));
    EXPECT_FALSE(exporter.exportPDF(document, fixtureTitle));
    EXPECT_TRUE(exporter.failure().endsWith(missing)) << exporter.failure().toStdString();
}

// A full disk under a former export of the same name: each format fails,
// says why, and leaves the former file byte for byte with nothing beside it.
TEST_F(ExportServiceTest, OnAFullDiskTheFormerExportStaysAndTheFailureSaysWhy)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    // 27 bytes repeated 200 times, 5400 in all, so a former file that was cut short or emptied is
    // noticed.
    const QByteArray former = QByteArray("%PDF-1.4 the former export\n").repeated(200);
    const ExportService exporter(disk.path());
    // The former files must have exactly the names the exporter will choose; otherwise it would
    // write beside them and the test would prove nothing about replacing.
    const QString base = sanitizedExportFileName(fixtureTitle);
    for (ExportFormat format : allExportFormats())
        disk.put(base + u'.' + fileExtension(format), former);
    // Listed before the disk is filled, so the filler is the one addition expected at the end. The
    // filling must also come after the former files are stored, or they would find no room.
    const QStringList names = test::namesIn(disk.path());
    disk.fill();

    const std::unique_ptr<QTextDocument> document = exporter.makeExportAttributedString(fixture(), {});
    EXPECT_FALSE(exporter.exportPDF(*document, fixtureTitle));
    EXPECT_TRUE(exporter.failure().contains(qt_error_string(ENOSPC))) << exporter.failure().toStdString();
    EXPECT_FALSE(exporter.exportMarkdown(fixture(), {}));
    EXPECT_TRUE(exporter.failure().contains(qt_error_string(ENOSPC))) << exporter.failure().toStdString();
    EXPECT_FALSE(exporter.exportPlainText(fixture(), {}));
    EXPECT_TRUE(exporter.failure().contains(qt_error_string(ENOSPC))) << exporter.failure().toStdString();

    for (ExportFormat format : allExportFormats())
        EXPECT_EQ(test::bytesOf(disk.path() + u'/' + base + u'.' + fileExtension(format)), former);
    // A half-written or temporary file left behind by any of the three failed exports would appear
    // in this list.
    EXPECT_EQ(test::namesIn(disk.path()), names + QStringList{"filler"});
}

TEST_F(ExportServiceTest, AStoppedExportLeavesNoFile)
{
    std::stop_source stop;
    // Requested before the exporter exists, so each export meets a stop that has already been
    // made.
    stop.request_stop();
    const ExportService exporter = service(stop.get_token());
    EXPECT_FALSE(exporter.exportMarkdown(fixture(), {}));
    EXPECT_FALSE(exporter.exportPlainText(fixture(), {}));
    // Building the document must still return one after a stop, since it is dereferenced below; it
    // is the writing that gives up.
    const std::unique_ptr<QTextDocument> document = exporter.makeExportAttributedString(fixture(), {});
    EXPECT_FALSE(exporter.exportPDF(*document, fixtureTitle));
    // One look covers the three formats, as they share the folder.
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

TEST_F(ExportServiceTest, PdfHoldsTheSectionsInOrderAsRealText)
{
    ExportData data = fixture();
    data.summary = QStringLiteral("The **plan** was agreed.");
    const std::optional<QString> path = exportPDF(data);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Q3_ Plan_Review — Straße 👩‍💻 Cafe\u0301.pdf"));
    EXPECT_EQ(test::modeOf(*path), 0600);

    const QString text = pdfText(*path);
    const QStringList order = {QStringLiteral("Q3: Plan/Review — Straße"),
                               QStringLiteral("Date: March 5, 2025 at 2:07 PM | Duration: 62m 5s"),
                               QStringLiteral("Summary"),
                               QStringLiteral("The plan was agreed."),
                               QStringLiteral("Transcription"),
                               QStringLiteral("Speaker 1: Hello, naïve café."),
                               QStringLiteral("Meeting Minutes"),
                               QStringLiteral("Notes"),
                               QStringLiteral("Action Items")};
    qsizetype at = 0;
    for (const QString &piece : order) {
        // The search starts at the previous match, so a section that comes too early is not found
        // and gives -1, which fails the comparison.
        const qsizetype found = text.indexOf(piece, at);
        EXPECT_GE(found, at) << piece.toStdString() << " in\n" << text.toStdString();
        // A missing piece leaves the position where it was, so the pieces after it are still
        // checked from the last good place.
        at = std::max(at, found);
    }
    // Markdown is laid out, not shown as its marks.
    EXPECT_FALSE(text.contains(QStringLiteral("**")));
    EXPECT_FALSE(text.contains(QStringLiteral("## Notes")));
    // Every font is embedded: the "emb" column, fifth from the end.
    const QStringList fonts =
        QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {*path})).split(u'\n', Qt::SkipEmptyParts);
    // The first two lines are the table's header and its rule. Requiring a third makes sure there
    // is at least one font, as the loop would otherwise pass without checking anything.
    ASSERT_GT(fonts.size(), 2);
    for (const QString &font : fonts.mid(2)) {
        const QStringList columns = font.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5);
        // Counted from the end because a font's type can contain spaces, which shifts the columns
        // from the left. After "emb" come "sub", "uni" and the two numbers of the object ID.
        EXPECT_EQ(columns.at(columns.size() - 5), QStringLiteral("yes")) << font.toStdString();
    }
}

// In a QTextDocument a new block takes over the format of the one before it, including its list. A
// section that follows a bullet would thus become a bullet too, unless the list is left first.
TEST_F(ExportServiceTest, PdfSectionsAfterAListAreNotPartOfIt)
{
    ExportData data = fixture();
    data.analyses = {{AnalysisType::meetingMinutes, QStringLiteral("- Ship in March")},
                     {AnalysisType::keyInsights, QStringLiteral("Pricing waits.")}};
    // Looks at the document itself, because list membership is lost once it is a PDF. The service
    // is a temporary, gone after this line, while the document lives on in its own pointer.
    const std::unique_ptr<QTextDocument> document = service().makeExportAttributedString(data, {});
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == QStringLiteral("Key Insights") || block.text().isEmpty()) {
            EXPECT_EQ(block.textList(), nullptr) << block.blockNumber();
        }
        // The item must still be in a list, or the check above would also pass for a document
        // without any.
        if (block.text() == QStringLiteral("Ship in March")) {
            EXPECT_NE(block.textList(), nullptr);
        }
    }
}

TEST_F(ExportServiceTest, LongTranscriptsContinueOnFurtherPagesOfTheLocalesPaper)
{
    ExportData data = fixture();
    QStringList lines;
    // Numbered lines make it possible to tell which one went missing at a page break.
    for (int line = 1; line <= 1500; ++line)
        lines.append(QStringLiteral("Line %1 of the meeting, where everyone spoke at some length.").arg(line));
    lines.append(QStringLiteral("The very last words."));
    data.transcription = lines.join(u'\n');
    const std::optional<QString> path = exportPDF(data);
    ASSERT_TRUE(path);
    const int pages = pageCount(*path);
    ASSERT_GT(pages, 10);
    // The end of the transcript is on a later page, before the analyses.
    EXPECT_FALSE(pdfText(*path, 1).contains(QStringLiteral("The very last words.")));
    const QString all = pdfText(*path);
    EXPECT_LT(all.indexOf(QStringLiteral("Line 1500 of the meeting")),
              all.indexOf(QStringLiteral("The very last words.")));
    EXPECT_LT(all.indexOf(QStringLiteral("The very last words.")), all.indexOf(QStringLiteral("Meeting Minutes")));
    // No line is lost between pages.
    for (int line : {1, 57, 58, 59, 700, 1500})
        EXPECT_TRUE(all.contains(QStringLiteral("Line %1 of the meeting").arg(line))) << line;

    // US Letter in the United States: 612 × 792 points.
    QTemporaryDir pictures;
    // 8.5 × 11 inches at 72 points to the inch, with one pixel for each point.
    EXPECT_EQ(firstPage(*path, pictures.path()).size(), QSize(612, 792));
    // A4 elsewhere: 595 × 842 points.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The paper is chosen at export time, so changing the default locale is enough. The title is
    // the same, so this PDF replaces the long one, which has been examined by now.
    const std::optional<QString> a4 = exportPDF(fixture());
    ASSERT_TRUE(a4);
    EXPECT_EQ(firstPage(*a4, pictures.path()).size(), QSize(595, 842));
}

TEST_F(ExportServiceTest, PdfTextIsDarkOnWhiteInTheDarkTheme)
{
    // The palette belongs to the whole application, so it is kept here and put back as soon as the
    // PDF is written. That happens before the ASSERT, which would leave the test early with the
    // dark colours still set.
    const QPalette original = QGuiApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Window, Qt::black);
    // A pale blue with a gray value of 236, so a link drawn in it would count among the pale
    // pixels below. White text would leave no ink at all and show up as too few dark pixels.
    dark.setColor(QPalette::Link, QColor(0xe0, 0xf0, 0xff));
    QGuiApplication::setPalette(dark);
    // Only the Markdown of a summary, the text most likely to take the
    // application's colours: every mark on the page comes from it.
    ExportData data;
    data.summary = QStringLiteral("Plain **summary** with a [link](https://example.com).\n\n- a list");
    const std::optional<QString> path = exportPDF(data, {false, true, false, false, {}});
    QGuiApplication::setPalette(original);
    ASSERT_TRUE(path);

    QTemporaryDir pictures;
    const QImage page = firstPage(*path, pictures.path());
    ASSERT_FALSE(page.isNull());
    // Below the heading's band of rows: the summary's own text.
    const auto rowHasInk = [&page](int y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 255)
                return true;
        }
        return false;
    };
    int y = 0;
    // The first loop passes the empty top margin, the second the rows of the first line of text.
    // The height is tested first, so an empty page ends the search without reading outside the
    // image.
    while (y < page.height() && !rowHasInk(y))
        ++y;
    while (y < page.height() && rowHasInk(y))
        ++y;
    int darkPixels = 0;
    int palePixels = 0;
    for (; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int gray = qGray(page.pixel(x, y));
            // Each comparison adds 0 or 1. Grays from 60 to 225 count as neither, which leaves out
            // the middle tones of smoothed edges.
            darkPixels += gray < 60;
            palePixels += gray < 255 && gray > 225;
        }
    }
    // Two opposite corners stand for the background: a page filled with the dark palette's black
    // would fail here.
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(page.width() - 1, page.height() - 1), QColor(Qt::white));
    // Dark glyphs, their anti-aliased edges a small part of them.
    EXPECT_GT(darkPixels, 150);
    EXPECT_LT(palePixels, darkPixels / 2) << palePixels << " pale, " << darkPixels << " dark";
}

// Fills the local record, the cloud record and the messages with different values, so each field
// of the result shows where it came from.
TEST(ExportDataTest, GatheringTakesTheFirstSourceWithText)
{
    Recording local;
    local.fileName = QStringLiteral("1700000000.m4a");
    local.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    local.duration = 12;
    local.transcription = QStringLiteral("local transcript");
    RemoteRecording remote;
    remote.chatTitle = QStringLiteral("Cloud title");
    remote.timestamp = store::Timestamp::fromDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC));
    remote.duration = 99;
    remote.transcription = QStringLiteral("cloud transcript");
    remote.summary = QStringLiteral("cloud summary");
    const QList<Message> messages = {
        message(AnalysisType::transcription, QStringLiteral("message transcript")),
        message(AnalysisType::summary, QStringLiteral("message summary")),
        message(AnalysisType::defaultType, QStringLiteral("a question")),
        message(std::nullopt, QStringLiteral("no type")),
        message(AnalysisType::keyInsights, QStringLiteral("first")),
        message(AnalysisType::keyInsights, QStringLiteral("second")),
    };
    // Differs from both records' dates, so it is recognisable when it is used as the last resort.
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(9, 0), Qt::UTC);

    ExportData data = makeExportData(local, remote, messages, now);
    EXPECT_EQ(data.title, QStringLiteral("Cloud title")); // the local title is absent
    // The local record wins for the date and the duration. A transcript is taken from the messages
    // before the local record, but a summary from the cloud record before the messages.
    EXPECT_EQ(data.date, local.createdAt);
    EXPECT_EQ(data.duration, 12);
    EXPECT_EQ(data.transcription, QStringLiteral("message transcript"));
    EXPECT_EQ(data.summary, QStringLiteral("cloud summary"));
    // The transcript, the summary, the question and the message without a type are not analyses.
    // Two analyses of the same type are both kept, in the order of the messages, each with its
    // message's time.
    const QList<ExportData::Analysis> analyses = {
        {AnalysisType::keyInsights, QStringLiteral("first"), messages[4].timestamp.toDateTime()},
        {AnalysisType::keyInsights, QStringLiteral("second"), messages[5].timestamp.toDateTime()}};
    EXPECT_EQ(data.analyses, analyses);

    // Present but empty (or blank) texts count as none.
    local.chatTitle = QStringLiteral("  ");
    remote.chatTitle = QString();
    remote.summary = QStringLiteral("\n");
    // Each preferred source is now blank, so the next one is used: the local transcript after the
    // empty message, and the message's summary after the cloud's lone line break.
    data = makeExportData(local, remote,
                          {message(AnalysisType::transcription, QString()),
                           message(AnalysisType::summary, QStringLiteral("message summary"))},
                          now);
    EXPECT_EQ(data.title, formatLibraryDate(local.createdAt)) << "the row's title, not the file's name";
    EXPECT_EQ(data.transcription, QStringLiteral("local transcript"));
    EXPECT_EQ(data.summary, QStringLiteral("message summary"));

    // Nothing at all.
    data = makeExportData(std::nullopt, std::nullopt, {}, now);
    // Missing texts stay absent and do not become empty strings, and the title falls back to a
    // fixed word.
    EXPECT_EQ(data, (ExportData{QStringLiteral("Recording"), now, 0, std::nullopt, std::nullopt, {}}));
    EXPECT_EQ(formatExportDuration(data), QStringLiteral("0s"));

    // Only the cloud record.
    data = makeExportData(std::nullopt, remote, {}, now);
    // With no local record, the date and the duration come from the cloud. Its title was blanked
    // above, so the date serves as the title.
    EXPECT_EQ(data.date, remote.timestamp.toDateTime());
    EXPECT_EQ(data.duration, 99);
    EXPECT_EQ(data.title, formatLibraryDate(remote.timestamp.toDateTime()));

    // A title that names the audio file is no title, as in the library.
    for (const QString &fileLike : {local.fileName, QStringLiteral("clip.wav"), QStringLiteral(" talk.m4a ")}) {
        // The recording's own file name, another audio file's name, and one with spaces around it:
        // each is passed over in favour of the date.
        local.chatTitle = fileLike;
        EXPECT_EQ(makeExportData(local, std::nullopt, {}, now).title, formatLibraryDate(local.createdAt))
            << fileLike.toStdString();
    }
}

TEST(ExportDataTest, DurationsAreMinutesAndSeconds)
{
    // Seconds are cut, not rounded, so 59.9 stays "59s". Minutes are not carried into hours: 3725
    // is 62 × 60 + 5. Negative, non-finite and huge values give "0s"; converting a double that an
    // integer type cannot hold is undefined in C++, so such values must be caught before any
    // conversion.
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {59.9, "59s"},
        {60, "1m 0s"},
        {3725, "62m 5s"},
        {0, "0s"},
        {-5, "0s"},
        {std::nan(""), "0s"},
        {std::numeric_limits<double>::infinity(), "0s"},
        {1e300, "0s"},
    };
    for (const auto &testCase : cases) {
        ExportData data;
        data.duration = testCase.seconds;
        EXPECT_EQ(formatExportDuration(data), QString::fromLatin1(testCase.text)) << testCase.seconds;
    }
}
