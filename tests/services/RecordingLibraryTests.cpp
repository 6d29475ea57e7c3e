// The scan of the recordings folder that a refresh stores in `recordings`,
// and the replacement of a recording's audio file.

#include "RecordingManagerFixture.h"

#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quorvel;

class RecordingLibraryTest : public test::RecordingManagerFixture
{
};

// Nine files are written and six must be listed: two with real audio, one that doesn't decode, and
// three kept copies. The photo, the text file and the checkpoint stay out.
TEST_F(RecordingLibraryTest, EveryAudioFileBecomesOneRecordNewestFirst)
{
    // The content is WAV under an upper-case M4A name: the suffix decides whether the file is
    // listed, and the length comes from the content.
    test::writeSineWav(pathInFolder("Meeting.M4A"), 8000, 1, 1.5);
    test::writeSineWav(pathInFolder("1767603600.0.m4a"), 8000, 1, 0.5);
    writeFile("talk.mp3", "not really audio");
    // Copies kept from interrupted recordings are recordings like any other.
    for (const char *kept : {"backup_1767603600.0.m4a", "interrupted_1767603600.0.wav", "emergency_7.mp3"})
        writeFile(kept, "x");
    // The checkpoint ends in .m4a like a recording, so the suffix alone can't decide. Its prefix
    // has to keep it out.
    for (const char *ignored : {"readme.txt", "1767603600.0_photo_0.jpg", ".checkpoint_1767603600.0.m4a"})
        writeFile(ignored, "x");

    test::runTask(manager().refreshRecordings(false, false));

    const QList<Recording> &recordings = manager().recordings();
    QStringList ids;
    for (const Recording &record : recordings)
        ids.append(record.id);
    EXPECT_EQ(ids.size(), 6);
    for (const char *id : {"Meeting", "1767603600.0", "talk", "backup_1767603600.0", "interrupted_1767603600.0", "emergency_7"})
        EXPECT_TRUE(ids.contains(id)) << id << " in " << ids.join(' ').toStdString();
    // Equal times are allowed, since files written in quick succession can share one.
    for (qsizetype i = 1; i < recordings.size(); ++i)
        EXPECT_GE(recordings[i - 1].createdAt, recordings[i].createdAt);
    for (const Recording &record : recordings) {
        // The scan leaves the size at 0 even though these files have content. Code that needs the
        // size can't take it from here.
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

// "a.m4a" and "a.wav" both give the id "a", so one record must stand for the two. The test leaves
// open which file wins.
TEST_F(RecordingLibraryTest, OneRecordPerIdAndAMissingFolderListsNothing)
{
    test::writeSineWav(pathInFolder("a.m4a"), 8000, 1, 0.2);
    test::writeSineWav(pathInFolder("a.wav"), 8000, 1, 0.2);
    EXPECT_EQ(test::runTask(manager().reloadLocalRecordings()).size(), 1);

    QDir(recordingsFolder()).removeRecursively();
    // Capturing starts after the first scan, so only lines from the scan of the missing folder are
    // counted.
    LogCapture log;
    EXPECT_TRUE(test::runTask(manager().reloadLocalRecordings()).isEmpty());
    EXPECT_EQ(log.lines().filter("Error reading directory: ").size(), 1);
}

// A replacement changes what was measured from the file, its length and size, and keeps what
// belongs to the chat. The new audio is 1.5 seconds against 0.5, so a stale length can't pass.
TEST_F(RecordingLibraryTest, ReplacingAFileSwapsItInPlaceAndRemeasuresTheListedRecording)
{
    test::writeSineWav(pathInFolder("r.m4a"), 8000, 1, 0.5);
    test::runTask(manager().refreshRecordings(false, true));
    ASSERT_EQ(manager().recordings().size(), 1);
    // This is a copy: setting the chat fields on it doesn't touch the manager's list. They get
    // there only through the replacement below, which is what the later checks rely on.
    Recording listed = manager().recordings()[0];
    listed.chatId = "room";
    listed.chatTitle = "Title";
    listed.transcription = "words";
    const QString resampled = documentsFolder() + "/resampled.wav";
    test::writeSineWav(resampled, 8000, 1, 1.5);

    test::runTask(manager().replaceRecordingFile(listed, resampled));

    // The source is used up by the replacement, so a caller can't use that path again afterwards.
    EXPECT_FALSE(QFile::exists(resampled));
    EXPECT_EQ(folderContents(), QStringList({"r.m4a"})) << "nothing staged is left behind";
    const Recording &replaced = manager().recordings()[0];
    EXPECT_NEAR(replaced.duration, 1.5, 0.01);
    EXPECT_EQ(replaced.fileSize, QFileInfo(pathInFolder("r.m4a")).size());
    EXPECT_EQ(replaced.chatId, "room");
    EXPECT_EQ(replaced.transcription, "words");
    EXPECT_EQ(replaced.chatTitle, std::nullopt) << "the title comes back with the next merge";
}

// Two refusals with different causes: a file name that leads out of the folder, and a source that
// doesn't exist. After both, the old audio must be there unchanged, with nothing staged beside it.
TEST_F(RecordingLibraryTest, AReplacementThatCannotHappenKeepsTheOldFile)
{
    writeFile("r.m4a", "old audio");
    Recording unlisted;
    unlisted.id = "r";
    unlisted.fileName = "r.m4a";
    Recording escaping = unlisted;
    escaping.fileName = "../r.m4a";
    const QString missing = documentsFolder() + "/missing.wav";
    const QString present = documentsFolder() + "/new.wav";
    // Seen from the recordings folder this path is the documents folder's "new.wav", the same file
    // as `present`.
    writeFile("../new.wav", "new audio");

    // The source exists here, so the refusal can only come from the name.
    EXPECT_THROW(test::runTask(manager().replaceRecordingFile(escaping, present)), AppError);
    EXPECT_TRUE(QFile::exists(present)) << "a name outside the folder is refused before anything moves";
    // Here the name is fine and only the source is missing.
    EXPECT_THROW(test::runTask(manager().replaceRecordingFile(unlisted, missing)), AppError);
    QFile old(pathInFolder("r.m4a"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old audio");
    EXPECT_EQ(folderContents(), QStringList({"r.m4a"}));
}

TEST_F(RecordingLibraryTest, SessionPhotosAreNumberedFromZeroAndReadUpToTheFirstGap)
{
    const QString id = QStringLiteral("1700000000");
    QList<QImage> photos;
    for (int index = 0; index < 5; ++index) {
        // The width marks the index, 40 for photo 0 up to 44 for photo 4, so the order can be
        // checked after loading.
        QImage photo(40 + index, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        photos.append(photo);
    }
    manager().saveSessionPhotos(photos, id);
    for (int index = 0; index < 5; ++index)
        EXPECT_TRUE(QFile::exists(manager().sessionPhotoPath(id, index))) << index;

    // At most four are read, in order.
    const QList<QImage> loaded = manager().loadSessionPhotos(id);
    ASSERT_EQ(loaded.size(), 4);
    // 43 = 40 + 3: the fourth photo read is the one saved at index 3.
    EXPECT_EQ(loaded[3].width(), 43);

    // Deleting removes indices 0 to 3 only.
    manager().deleteSessionPhotos(id);
    EXPECT_FALSE(QFile::exists(manager().sessionPhotoPath(id, 0)));
    // Five were saved, but deleting covers only four indices, so the photo at index 4 survives and
    // is still on disk in the steps below.
    EXPECT_TRUE(QFile::exists(manager().sessionPhotoPath(id, 4)));

    // A missing index ends the scan; a file that is no image is skipped.
    manager().saveSessionPhotos(photos.mid(0, 3), id);
    // Photos 0, 1 and 2 were saved again. With 1 gone the scan stops after photo 0, although 2 is
    // there.
    QFile::remove(manager().sessionPhotoPath(id, 1));
    EXPECT_EQ(manager().loadSessionPhotos(id).size(), 1);
    QFile broken(manager().sessionPhotoPath(id, 1));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // The broken file fills the gap, so the scan goes on: 0 loads, 1 is skipped, 2 loads, and the
    // missing 3 ends it.
    EXPECT_EQ(manager().loadSessionPhotos(id).size(), 2);
}

// An id becomes part of a file name, so "../escape" would put photos beside the recordings folder.
// The parent's files are listed before and after the save to show that nothing was written there.
TEST_F(RecordingLibraryTest, PhotosOfAnIdThatIsNoPlainFileNameAreNeverTouched)
{
    QImage photo(10, 10, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QStringList before = QDir(manager().recordingsFolder() + QStringLiteral("/..")).entryList(QDir::Files);
    manager().saveSessionPhotos({photo}, QStringLiteral("../escape"));
    EXPECT_EQ(QDir(manager().recordingsFolder() + QStringLiteral("/..")).entryList(QDir::Files), before);
    EXPECT_TRUE(manager().loadSessionPhotos(QStringLiteral("../escape")).isEmpty());
}
