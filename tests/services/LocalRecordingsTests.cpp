// The scan of the recordings folder that a refresh stores in `recordings`,
// the recovery from checkpoints at the first scan, and the replacement of a
// recording's audio file.

#include "DiskCalls.h"
#include "RecordingFolderFixture.h"
#include "services/LocalRecordings.h"

#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

using namespace quorvel;

// The LocalRecordings object sits behind a pointer so that restart() can swap in a new one over
// the same folder. Recovery from checkpoints depends on the object's first scan, so a test that
// needs a second recovery must call restart() and not just reload().
class LocalRecordingsTest : public test::RecordingFolderFixture
{
protected:
    void SetUp() override
    {
        RecordingFolderFixture::SetUp();
        m_local = std::make_unique<LocalRecordings>();
    }
    void TearDown() override
    {
        // The object is destroyed before settle() and before the base fixture is torn down, the
        // reverse of the order in SetUp(), so it never outlives the folder fixture it works on.
        m_local.reset();
        settle();
        RecordingFolderFixture::TearDown();
    }

    LocalRecordings &local() { return *m_local; }
    // The next start of the application: its first scan recovers from checkpoints.
    void restart() { m_local = std::make_unique<LocalRecordings>(); }

private:
    std::unique_ptr<LocalRecordings> m_local;
};

TEST_F(LocalRecordingsTest, EveryAudioFileBecomesOneRecordNewestFirst)
{
    // The upper-case extension must be recognised too, and the listed file name must keep its
    // case.
    test::writeSineWav(pathInFolder("Meeting.M4A"), 8000, 1, 1.5);
    // An id is the name without its last extension, so this file is called "1767603600.0" and not
    // "1767603600".
    test::writeSineWav(pathInFolder("1767603600.0.m4a"), 8000, 1, 0.5);
    writeFile("talk.mp3", "not really audio");
    // Copies kept from interrupted recordings are recordings like any other.
    for (const char *kept : {"backup_1767603600.0.m4a", "interrupted_1767603600.0.wav", "emergency_7.mp3"})
        writeFile(kept, "x");
    // The checkpoint has an audio extension, so the extension alone does not decide what is
    // listed.
    for (const char *ignored : {"readme.txt", "1767603600.0_photo_0.jpg", ".checkpoint_1767603600.0.m4a"})
        writeFile(ignored, "x");

    test::runTask(local().reload());

    const QList<Recording> &recordings = local().recordings();
    QStringList ids;
    for (const Recording &record : recordings)
        ids.append(record.id);
    // Six is three recordings plus three kept copies. Together with the membership checks below,
    // the count proves that nothing else was listed.
    EXPECT_EQ(ids.size(), 6);
    for (const char *id :
         {"Meeting", "1767603600.0", "talk", "backup_1767603600.0", "interrupted_1767603600.0", "emergency_7"})
        EXPECT_TRUE(ids.contains(id)) << id << " in " << ids.join(' ').toStdString();
    // Equal dates are allowed, because files written in quick succession may carry the same time.
    for (qsizetype i = 1; i < recordings.size(); ++i)
        EXPECT_GE(recordings[i - 1].createdAt, recordings[i].createdAt);
    for (const Recording &record : recordings) {
        // A scan leaves the size at 0 even though the files have bytes. Replacing a file is what
        // fills it in, as a later test checks.
        EXPECT_EQ(record.fileSize, 0);
        if (record.id == "Meeting") {
            EXPECT_EQ(record.fileName, "Meeting.M4A");
            EXPECT_NEAR(record.duration, 1.5, 0.01);
        }
        if (record.id == "talk") {
            EXPECT_EQ(record.duration, 0.0) << "a file that does not decode is listed with no length";
        }
    }
}

// An imported file keeps its name and is called by the UUID in its id file.
TEST_F(LocalRecordingsTest, AFileWithAnIdFileIsCalledByTheUuidInIt)
{
    // A UUID is accepted with a trailing newline or in braces, and the id comes out in upper case
    // without either. Content that is no UUID, such as a path or an empty file, is ignored and the
    // base name is used, so text from an id file cannot become an arbitrary id.
    const struct
    {
        const char *file;
        const char *idFile; // nullptr: none
        const char *id;
    } cases[] = {
        {"Board meeting.m4a", "3f2b1c9e-8d47-4a1b-9c3e-5f6a7b8c9d0e\n", "3F2B1C9E-8D47-4A1B-9C3E-5F6A7B8C9D0E"},
        {"braced.m4a", "{0b6c1d2e-3f40-4152-8637-48596a7b8c9d}", "0B6C1D2E-3F40-4152-8637-48596A7B8C9D"},
        {"no id file.m4a", nullptr, "no id file"},
        {"path.m4a", "../../Documents/secret", "path"},
        {"empty.m4a", "", "empty"},
    };
    // The id file's name is ".id_" plus the whole audio file name with its extension, so
    // "braced.m4a" is paired with ".id_braced.m4a".
    for (const auto &c : cases) {
        test::writeSineWav(pathInFolder(c.file), 8000, 1, 0.2);
        if (c.idFile)
            writeFile(QStringLiteral(".id_") + c.file, c.idFile);
    }
    // A valid UUID whose audio file does not exist.
    writeFile(".id_gone.m4a", "7d1e2f30-4a5b-4c6d-8e7f-8091a2b3c4d5");

    // Looked up by file name because the files are written close together and their order in the
    // list is not what this test is about.
    QHash<QString, QString> idByFile;
    for (const Recording &record : test::runTask(local().reloadLocalRecordings()))
        idByFile.insert(record.fileName, record.id);

    EXPECT_EQ(idByFile.size(), qsizetype(std::size(cases))) << "an id file alone lists nothing";
    for (const auto &c : cases)
        EXPECT_EQ(idByFile.value(c.file), c.id) << c.file;
}

// Files that share a base name are each a recording: one record per file,
// and still one per id.
TEST_F(LocalRecordingsTest, OneRecordPerFileAndIdAndAMissingFolderListsNothing)
{
    // Both base names are "a", which would give two records the same id. The test asks for
    // distinct ids without fixing which file keeps the plain one.
    test::writeSineWav(pathInFolder("a.m4a"), 8000, 1, 0.2);
    test::writeSineWav(pathInFolder("a.wav"), 8000, 1, 0.2);
    const QList<Recording> found = test::runTask(local().reloadLocalRecordings());
    ASSERT_EQ(found.size(), 2);
    EXPECT_NE(found[0].id, found[1].id);
    EXPECT_NE(found[0].fileName, found[1].fileName);

    // With the folder gone the scan must give an empty list and log one line, not throw.
    QDir(recordingsFolder()).removeRecursively();
    LogCapture log;
    EXPECT_TRUE(test::runTask(local().reloadLocalRecordings()).isEmpty());
    EXPECT_EQ(log.lines().filter("Error reading directory: ").size(), 1);
}

TEST_F(LocalRecordingsTest, ReplacingAFileSwapsItInPlaceAndRemeasuresTheListedRecording)
{
    test::writeSineWav(pathInFolder("r.m4a"), 8000, 1, 0.5);
    test::runTask(local().reload());
    ASSERT_EQ(local().recordings().size(), 1);
    // A copy is taken and given fields that a scan does not know. Finding them in the list
    // afterwards shows that the replacement updates the listed entry from the recording passed in
    // and does not rebuild it from the file.
    Recording listed = local().recordings()[0];
    listed.chatId = "room";
    listed.chatTitle = "Title";
    listed.transcription = "words";
    // The new audio starts outside the recordings folder and is gone from there afterwards: a
    // successful replacement consumes its source.
    const QString resampled = documentsFolder() + "/resampled.wav";
    test::writeSineWav(resampled, 8000, 1, 1.5);

    test::runTask(local().replaceRecordingFile(listed, resampled));

    EXPECT_FALSE(QFile::exists(resampled));
    EXPECT_EQ(folderContents(), QStringList({"r.m4a"})) << "nothing staged is left behind";
    const Recording &replaced = local().recordings()[0];
    EXPECT_NEAR(replaced.duration, 1.5, 0.01);
    // The size is now the real one, measured from the file in place.
    EXPECT_EQ(replaced.fileSize, QFileInfo(pathInFolder("r.m4a")).size());
    EXPECT_EQ(replaced.chatId, "room");
    EXPECT_EQ(replaced.transcription, "words");
    EXPECT_EQ(replaced.chatTitle, std::nullopt) << "the title comes back with the next merge";
}

// A file in a recording's place keeps the recording's date after a refresh,
// whatever its name; the file's modification time, which the copies in the
// sync folder carry to other computers, keeps it too.
TEST_F(LocalRecordingsTest, AReplacementKeepsTheRecordingsDate)
{
    // Well in the past, so a replacement stamped with the time of writing could not pass for the
    // original.
    const QDateTime recorded = QDateTime::currentDateTimeUtc().addSecs(-45 * 60);
    // One plain name and one made of a number, since the date must survive whatever the name looks
    // like.
    for (const QString &name : {QStringLiteral("later.wav"), QStringLiteral("1797527820.25.m4a")}) {
        SCOPED_TRACE(name.toStdString());
        test::writeSineWav(pathInFolder(name), 8000, 1, 0.5);
        QFile written(pathInFolder(name));
        // QFile needs an open file to set its time. ReadWrite keeps the audio, where WriteOnly
        // alone would truncate it.
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(written.setFileTime(recorded, QFileDevice::FileModificationTime));
        written.close();
        // Searches by name because the second round still has the first round's file in the
        // folder. The result is dereferenced without a check, so call this only after a reload
        // that lists the file.
        const auto listed = [&] {
            const QList<Recording> recordings = local().recordings();
            return *std::find_if(recordings.cbegin(), recordings.cend(),
                                 [&](const Recording &recording) { return recording.fileName == name; });
        };
        test::runTask(local().reload());
        // The reference is the date the scan listed, which need not be the modification time set
        // above.
        const QDateTime before = listed().createdAt;
        const QString resampled = documentsFolder() + "/resampled.wav";
        test::writeSineWav(resampled, 8000, 1, 1.5);

        test::runTask(local().replaceRecordingFile(listed(), resampled));
        // The second reload matters: it reads the date back from disk, where the check would
        // otherwise see just the entry kept in memory.
        test::runTask(local().reload());

        EXPECT_EQ(listed().createdAt, before);
        EXPECT_NEAR(listed().duration, 1.5, 0.01) << "the new file is in place";
        EXPECT_EQ(QFileInfo(pathInFolder(name)).lastModified().toUTC(), recorded) << "the file keeps the date";
    }
}

TEST_F(LocalRecordingsTest, AReplacementThatCannotHappenKeepsTheOldFile)
{
    writeFile("r.m4a", "old audio");
    Recording unlisted;
    unlisted.id = "r";
    unlisted.fileName = "r.m4a";
    // The same recording, but with a file name that climbs out of the recordings folder.
    Recording escaping = unlisted;
    escaping.fileName = "../r.m4a";
    const QString missing = documentsFolder() + "/missing.wav";
    const QString present = documentsFolder() + "/new.wav";
    // The recordings folder lies directly in the documents folder, so this path is the file that
    // present names.
    writeFile("../new.wav", "new audio");

    // Each call has a single thing wrong with it. Here the source exists and the name is bad,
    // while below the name is good and the source is missing, so each exception has one possible
    // cause.
    EXPECT_THROW(test::runTask(local().replaceRecordingFile(escaping, present)), AppError);
    EXPECT_TRUE(QFile::exists(present)) << "a name outside the folder is refused before anything moves";
    EXPECT_THROW(test::runTask(local().replaceRecordingFile(unlisted, missing)), AppError);
    QFile old(pathInFolder("r.m4a"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old audio");
    // A failed attempt must leave no staged file behind either.
    EXPECT_EQ(folderContents(), QStringList({"r.m4a"}));
}

TEST_F(LocalRecordingsTest, AReplacementIsSyncedBeforeItTakesTheOldFilesPlace)
{
    writeFile("r.m4a", "old audio");
    const QString resampled = documentsFolder() + "/resampled.wav";
    test::writeSineWav(resampled, 8000, 1, 0.5);
    Recording listed;
    listed.id = "r";
    listed.fileName = "r.m4a";
    // Created after the set-up files are written, so the calls compared below are those of the
    // replacement.
    const test::DiskCalls disk(recordingsFolder());

    test::runTask(local().replaceRecordingFile(listed, resampled));

    // The order is what protects the audio. The staged file's data reaches the disk before the
    // rename, so a power loss leaves either the old file or the complete new one under the name,
    // and the sync of the folder then makes the rename itself last.
    EXPECT_EQ(disk.calls(), QStringList({"fdatasync .replacing_r.m4a", "rename .replacing_r.m4a r.m4a", "fsync ."}));
    // The file in place must be readable and writable by its owner alone.
    EXPECT_EQ(modeOf(pathInFolder("r.m4a")), 0600);
}

// After a crash a checkpoint smaller than its file stays; "Reduce file size"
// then puts a still smaller file in its place, which that checkpoint must
// never be restored over.
TEST_F(LocalRecordingsTest, AReplacementRetiresTheOldCheckpointSoTheNextStartKeepsTheNewFile)
{
    // The three lengths tell the files apart: 3.0 seconds is the original, 2.0 the checkpoint and
    // 1.0 the replacement. If the checkpoint survived the replacement, the next start would find
    // it larger than the new file and could restore it.
    test::writeSineWav(pathInFolder("1767603600.0.m4a"), 8000, 1, 3.0);
    test::writeSineWav(pathInFolder(".checkpoint_1767603600.0.m4a"), 8000, 1, 2.0);
    test::runTask(local().reload());
    ASSERT_NEAR(local().recordings()[0].duration, 3.0, 0.01) << "the longer file was kept";
    const QString resampled = documentsFolder() + "/resampled.wav";
    test::writeSineWav(resampled, 8000, 1, 1.0);

    test::runTask(local().replaceRecordingFile(local().recordings()[0], resampled));
    // Without a new object the following reload would be a later scan, which recovers nothing, and
    // the test would pass without proving anything.
    restart();
    test::runTask(local().reload());

    ASSERT_EQ(local().recordings().size(), 1);
    EXPECT_NEAR(local().recordings()[0].duration, 1.0, 0.01) << "the new file, not the old checkpoint";
    EXPECT_EQ(folderContents(), QStringList({"1767603600.0.m4a"}));
}

TEST_F(LocalRecordingsTest, TheFirstScanListsWhatItRecoveredFromCheckpointsAndLaterScansRecoverNothing)
{
    // The checkpoint holds 1.5 seconds of audio while the recording itself is three bytes of text,
    // so recovery has a clear reason to prefer the checkpoint.
    test::writeSineWav(pathInFolder(".checkpoint_1767603600.0.m4a"), 8000, 1, 1.5);
    writeFile("1767603600.0.m4a", "cut");
    // Captures both scans, so the count at the end also covers the second one.
    LogCapture log;

    test::runTask(local().reload());

    ASSERT_EQ(local().recordings().size(), 1);
    EXPECT_EQ(local().recordings()[0].id, "1767603600.0");
    EXPECT_NEAR(local().recordings()[0].duration, 1.5, 0.01);
    EXPECT_EQ(folderContents(), QStringList({"1767603600.0.m4a"}));

    // Checkpoints of a recording that runs now belong to it.
    test::writeSineWav(pathInFolder(".checkpoint_1767603700.0.m4a"), 8000, 1, 1.5);
    // This pair looks just like the one recovered above, so the file stays untouched only because
    // the same object has already done its first scan.
    writeFile("1767603700.0.m4a", "growing");
    test::runTask(local().reload());
    EXPECT_EQ(contents("1767603700.0.m4a"), "growing");
    EXPECT_EQ(log.lines().filter("✅ Recovered").size(), 1);
}
