/*
 * Checks what a library row shows for an item: title, date, summary, transcript and group id,
 * taken from the item itself, from its cloud copy or from separately stored text. The builders
 * give a local recording and its cloud copy the same id, which is what ties them together, but
 * different file names and dates, so a result reveals its source. Lookups are passed in as
 * arguments, and an empty one stands for no cloud data. Dates depend on the default locale, which
 * the fixture sets before each test and restores afterwards.
 */
#include "models/LibraryDateFormat.h"
#include "models/RecordingSource.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Local time, so the shown date does not depend on the machine's zone.
const QDateTime created(QDate(2026, 3, 4), QTime(9, 5));

// The title is absent by default and the file name is purely numeric, so an untitled recording has
// nothing to show but its creation date.
Recording localRecording(std::optional<QString> chatTitle = std::nullopt)
{
    Recording recording;
    recording.id = QStringLiteral("1700000000");
    recording.fileName = QStringLiteral("1700000000.m4a");
    recording.chatTitle = std::move(chatTitle);
    recording.createdAt = created;
    recording.duration = 75;
    return recording;
}

// Has the id of localRecording(), yet its timestamp is a day later. A row that wrongly took the
// copy's date would show Mar 5 instead of Mar 4.
RemoteRecording cloudCopy(std::optional<QString> chatTitle = std::nullopt)
{
    RemoteRecording recording;
    recording.id = QStringLiteral("1700000000");
    recording.chatId = QStringLiteral("chat-1");
    recording.fileName = QStringLiteral("1700086400.m4a");
    recording.chatTitle = std::move(chatTitle);
    recording.timestamp = store::Timestamp::fromDateTime(created.addDays(1));
    return recording;
}

// Its id differs from that of cloudCopy(), so the two do not match until a test gives the copy
// this id.
Document studyDocument()
{
    Document document;
    document.id = QStringLiteral("doc-1");
    document.chatId = QStringLiteral("chat-d");
    document.fileName = QStringLiteral("notes.pdf");
    document.timestamp = store::Timestamp::fromDateTime(created);
    return document;
}

// The second argument, the plain list, stays empty, so a match found through this lookup can come
// from the cache alone.
RemoteRecordingLookup cached(const RemoteRecording &copy)
{
    return RemoteRecordingLookup({{copy.chatId, copy}}, {});
}

// The default locale is shared by the whole process. Leaving it changed would alter the dates seen
// by tests that run later.
class LibraryItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default-constructed QLocale is the current default, so it has to be saved before the
        // next line replaces it.
        m_previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs after failed tests too, and also undoes a locale that a test set for itself.
    void TearDown() override { QLocale::setDefault(m_previousLocale); }

private:
    QLocale m_previousLocale;
};

// A title counts as usable when something is left after trimming and it is neither the file name
// nor a name ending in an audio extension.
TEST_F(LibraryItemTest, UsableTitles)
{
    struct Case
    {
        std::optional<QString> title;
        bool usable;
    };
    // Checked against the file name "a.m4a". The title is trimmed first, so " talk.wav  " is
    // refused by its ending. The ending is matched with case, so "talk.WAV" passes.
    const Case cases[] = {
        {std::nullopt, false},
        {QStringLiteral(""), false},
        {QStringLiteral("   \n\t"), false},
        {QStringLiteral("a.m4a"), false},
        {QStringLiteral(" talk.wav  "), false},
        {QStringLiteral("talk.mp3"), false},
        {QStringLiteral("  a.m4a "), false}, // equal to the file name once trimmed
        {QStringLiteral("talk.WAV"), true},
        {QStringLiteral("Weekly sync"), true},
        {QStringLiteral("  Weekly sync "), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isUsableTitle(c.title, QStringLiteral("a.m4a")), c.usable)
            << c.title.value_or("<none>").toStdString();
    // The file name itself is compared untrimmed.
    EXPECT_TRUE(isUsableTitle(QStringLiteral("plan"), QStringLiteral(" plan")));
}

TEST_F(LibraryItemTest, DatesShowTheShortMonthAndNoSeconds)
{
    // The 45 seconds are there to be dropped; with zero seconds a format that wrongly kept them
    // would be harder to notice.
    const QDateTime date(QDate(2026, 11, 24), QTime(14, 30, 45));
    EXPECT_EQ(formatLibraryDate(date).replace(QChar(0x202F), QChar(' ')), QStringLiteral("Nov 24, 2026 at 2:30 PM"));
    // The C locale's short time carries seconds; the row never shows them.
    QLocale::setDefault(QLocale::c());
    // The same date now has the day first and a 24-hour time, so the formatter reads the default
    // locale at call time and must not cache a format.
    EXPECT_EQ(formatLibraryDate(date), QStringLiteral("24 Nov 2026 at 14:30"));
}

// Two rows end in the date with no title anywhere: one has a cloud copy without a title, the other
// has no copy at all.
TEST_F(LibraryItemTest, DisplayTitleFallsFromOwnTitleToCloudTitleToDate)
{
    // This is the creation time of the local item. The cloud copy is dated Mar 5, so the fallback
    // must use the item's date even when a copy exists.
    const QString date = QStringLiteral("Mar 4, 2026 at 9:05\u202FAM");
    struct Case
    {
        const char *name;
        std::optional<QString> ownTitle;
        std::optional<QString> cloudTitle;
        bool hasCloudCopy;
        QString shown;
    };
    // Trimming serves the check and not the display: "  Budget review " is accepted and shown with
    // its spaces. A blank own title, or one equal to the file name, gives way to "Cloud".
    const Case cases[] = {
        {"own title as stored", QStringLiteral("  Budget review "), QStringLiteral("Cloud"), true,
         QStringLiteral("  Budget review ")},
        {"blank own title", QStringLiteral("   "), QStringLiteral("Cloud"), true, QStringLiteral("Cloud")},
        {"own title is the file name", QStringLiteral("1700000000.m4a"), QStringLiteral("Cloud"), true,
         QStringLiteral("Cloud")},
        {"cloud title equal to the item's file name", std::nullopt, QStringLiteral("1700000000.m4a"), true, date},
        {"cloud title equal to the copy's file name", std::nullopt, QStringLiteral("cloud.m4a"), true, date},
        {"neither", std::nullopt, std::nullopt, true, date},
        {"no cloud copy", std::nullopt, std::nullopt, false, date},
    };
    for (const Case &c : cases) {
        const RemoteRecordingLookup remotes =
            c.hasCloudCopy ? cached(cloudCopy(c.cloudTitle)) : RemoteRecordingLookup();
        const QString shown = RecordingSource::local(localRecording(c.ownTitle)).displayTitle(remotes);
        // Qt may join time and day period with a narrow or a plain space.
        EXPECT_EQ(QString(shown).replace(QChar(0x202F), QChar(' ')),
                  QString(c.shown).replace(QChar(0x202F), QChar(' ')))
            << c.name;
    }
    // A cloud-only item falls back to its own timestamp, a document to its own.
    EXPECT_TRUE(RecordingSource::remote(cloudCopy()).displayTitle({}).startsWith(QStringLiteral("Mar 5, 2026")));
    // The untitled document is named notes.pdf but still shows its date, so a document does not
    // take its title from its file name.
    EXPECT_TRUE(RecordingSource::document(studyDocument()).displayTitle({}).startsWith(QStringLiteral("Mar 4, 2026")));
}

// Only the recorder's own time names give way to the date: an imported
// file's name without its extension titles it until a chat title does.
TEST_F(LibraryItemTest, AnImportedFileIsTitledByItsNameTheRecordersByItsDate)
{
    struct Case
    {
        const char *fileName;
        std::optional<QString> chatTitle;
        const char *shown; // none: the date
    };
    // Only the last extension is cut: "talk.v2.mp3" becomes "talk.v2". A name must be a number as
    // a whole to give way to the date, so "2026 plan" stays while "1766041200.25" does not. A chat
    // title that merely repeats the file name is passed over, which leads "Budget review.wav" back
    // to "Budget review".
    const Case cases[] = {
        {"Budget review.wav", std::nullopt, "Budget review"},
        {"Budget review.wav", QStringLiteral("Budget review.wav"), "Budget review"},
        {"Budget review.wav", QStringLiteral("Q3 budget"), "Q3 budget"},
        {"talk.v2.mp3", std::nullopt, "talk.v2"},
        {"2026 plan.m4a", std::nullopt, "2026 plan"},
        {"1766041200.25.m4a", std::nullopt, nullptr},
        {"1766041200.m4a", std::nullopt, nullptr},
        {"1766041200.25.m4a", QStringLiteral("1766041200.25.m4a"), nullptr},
    };
    for (const Case &c : cases) {
        Recording imported = localRecording(c.chatTitle);
        // The creation date stays Mar 4, 2026, so the rows that expect a date also show that it is
        // read from the record and not from the digits in the file name.
        imported.fileName = QString::fromUtf8(c.fileName);
        const QString shown = RecordingSource::local(imported).displayTitle({});
        // A null pointer marks the rows that show a date. For these just the start is compared,
        // which leaves out the time and its spacing.
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.fileName;
        else
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Mar 4, 2026"))) << c.fileName << ": " << shown.toStdString();
    }
}

// The recordings store keeps its cache by chat id; items ask by recording id.
TEST_F(LibraryItemTest, TheCloudCopyComesFromTheCacheBeforeTheList)
{
    // All three copies share one chat id. The recording id alone tells "other" apart, and it
    // stands first in the lists below so that taking the first entry would give the wrong title.
    RemoteRecording inCache = cloudCopy(QStringLiteral("From cache"));
    RemoteRecording inList = cloudCopy(QStringLiteral("From list"));
    RemoteRecording other = cloudCopy(QStringLiteral("Other"));
    other.id = QStringLiteral("other");
    const RecordingSource item = RecordingSource::local(localRecording());

    EXPECT_EQ(
        item.matchingRemoteRecording(RemoteRecordingLookup({{inCache.chatId, inCache}}, {other, inList}))->chatTitle,
        QStringLiteral("From cache"));
    EXPECT_EQ(item.matchingRemoteRecording(RemoteRecordingLookup({}, {other, inList}))->chatTitle,
              QStringLiteral("From list"));
    // With no entry of the same id the result is empty; a shared chat id is not enough for a
    // match.
    EXPECT_FALSE(item.matchingRemoteRecording(RemoteRecordingLookup({}, {other})));
    // A remote item is its own copy, whatever the store holds.
    EXPECT_EQ(RecordingSource::remote(other).matchingRemoteRecording(cached(inCache))->chatTitle,
              QStringLiteral("Other"));
}

TEST_F(LibraryItemTest, SummaryFallsFromOwnToCloudCopyToStored)
{
    RemoteRecording withSummary = cloudCopy();
    withSummary.summary = QStringLiteral("From the cloud copy");
    RemoteRecording emptySummary = cloudCopy();
    // The summary is present but empty, which must count as having none, so the search goes on to
    // the next source.
    emptySummary.summary = QString();
    // Keyed by recording id, unlike the cache of cloud copies.
    const QHash<QString, QString> stored = {{QStringLiteral("1700000000"), QStringLiteral("Fetched")}};

    const RecordingSource local = RecordingSource::local(localRecording());
    EXPECT_EQ(local.summaryText(cached(withSummary), stored), QStringLiteral("From the cloud copy"));
    EXPECT_EQ(local.summaryText(cached(emptySummary), stored), QStringLiteral("Fetched"));
    EXPECT_EQ(local.summaryText({}, {}), std::nullopt);
    // The suffix tells whether a summary is there: "-n" without, "-s" with. The row's identity
    // therefore changes once a stored summary arrives.
    EXPECT_EQ(local.rowIdentitySuffix({}, {}), QStringLiteral("-n"));
    EXPECT_EQ(local.rowIdentitySuffix({}, stored), QStringLiteral("-s"));

    // A cloud recording whose own summary is empty shows the stored one.
    EXPECT_EQ(RecordingSource::remote(emptySummary).summaryText({}, stored), QStringLiteral("Fetched"));
    RemoteRecording own = cloudCopy();
    own.summary = QStringLiteral(" kept as is ");
    // A non-empty own summary wins over both the copy and the stored text, and is returned with
    // its outer spaces.
    EXPECT_EQ(RecordingSource::remote(own).summaryText(cached(withSummary), stored), QStringLiteral(" kept as is "));
}

TEST_F(LibraryItemTest, TranscriptTakesTheOwnTextThenTheCloudCopy)
{
    RemoteRecording copy = cloudCopy();
    copy.transcription = QStringLiteral("cloud words");

    // A local recording's own transcription is never read.
    Recording transcribed = localRecording();
    transcribed.transcription = QStringLiteral("local words");
    EXPECT_EQ(RecordingSource::local(transcribed).transcriptText({}), std::nullopt);
    EXPECT_EQ(RecordingSource::local(transcribed).transcriptText(cached(copy)), QStringLiteral("cloud words"));

    Document document = studyDocument();
    // With no extracted text at all the analysis is used; once extracted text is set below, it
    // takes over.
    document.aiAnalysis = QStringLiteral("analysis");
    EXPECT_EQ(RecordingSource::document(document).transcriptText({}), QStringLiteral("analysis"));
    document.extractedText = QStringLiteral("extracted");
    EXPECT_EQ(RecordingSource::document(document).transcriptText({}), QStringLiteral("extracted"));
    // A present but empty extracted text hides the analysis and falls to the cloud copy.
    document.extractedText = QString();
    EXPECT_EQ(RecordingSource::document(document).transcriptText({}), std::nullopt);
    RemoteRecording documentCopy = copy;
    // Copies are matched by id, so the copy must take the document's id "doc-1" to be found.
    documentCopy.id = document.id;
    EXPECT_EQ(RecordingSource::document(document).transcriptText(cached(documentCopy)), QStringLiteral("cloud words"));

    // The copy's transcription comes back as it is, empty included.
    RemoteRecording emptyCopy = cloudCopy();
    emptyCopy.transcription = QString();
    // An empty optional never equals a QString, so this tells a present but empty transcription
    // from none at all.
    EXPECT_EQ(RecordingSource::local(localRecording()).transcriptText(cached(emptyCopy)), QString());
}

TEST_F(LibraryItemTest, TheOwnGroupIdWinsOverTheCloudCopys)
{
    RemoteRecording copy = cloudCopy();
    copy.taskId = QStringLiteral("cloud-group");
    Recording recording = localRecording();
    // The recording has no group yet, so the one of its cloud copy shows through until the next
    // line sets its own.
    EXPECT_EQ(RecordingSource::local(recording).groupId(cached(copy)), QStringLiteral("cloud-group"));
    recording.taskId = QStringLiteral("own-group");
    EXPECT_EQ(RecordingSource::local(recording).groupId(cached(copy)), QStringLiteral("own-group"));
    // Uses a new recording, because the one above has a group by now. With neither source the
    // result is absent, not an empty string.
    EXPECT_EQ(RecordingSource::local(localRecording()).groupId({}), std::nullopt);
}

} // namespace
