// The scan of the recordings folder that a refresh stores in `recordings`.

#include "RecordingManagerFixture.h"

#include "platform/system/LogCapture.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QDir>

using namespace quorvel;

class RecordingLibraryTest : public test::RecordingManagerFixture
{
};

TEST_F(RecordingLibraryTest, EveryAudioFileBecomesOneRecordNewestFirst)
{
    test::writeSineWav(pathInFolder("Meeting.M4A"), 8000, 1, 1.5);
    test::writeSineWav(pathInFolder("1767603600.0.m4a"), 8000, 1, 0.5);
    writeFile("talk.mp3", "not really audio");
    for (const char *ignored : {"readme.txt", "1767603600.0_photo_0.jpg", ".checkpoint_1767603600.0.m4a"})
        writeFile(ignored, "x");

    test::runTask(manager().refreshRecordings(false, false));

    const QList<Recording> &recordings = manager().recordings();
    QStringList ids;
    for (const Recording &record : recordings)
        ids.append(record.id);
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids.contains("Meeting") && ids.contains("1767603600.0") && ids.contains("talk")) << ids.join(' ').toStdString();
    for (qsizetype i = 1; i < recordings.size(); ++i)
        EXPECT_GE(recordings[i - 1].createdAt, recordings[i].createdAt);
    for (const Recording &record : recordings) {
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

TEST_F(RecordingLibraryTest, OneRecordPerIdAndAMissingFolderListsNothing)
{
    test::writeSineWav(pathInFolder("a.m4a"), 8000, 1, 0.2);
    test::writeSineWav(pathInFolder("a.wav"), 8000, 1, 0.2);
    EXPECT_EQ(test::runTask(manager().reloadLocalRecordings()).size(), 1);

    QDir(recordingsFolder()).removeRecursively();
    LogCapture log;
    EXPECT_TRUE(test::runTask(manager().reloadLocalRecordings()).isEmpty());
    EXPECT_EQ(log.lines().filter("Error reading directory: ").size(), 1);
}
