// The checkpoint files on disk: written whole and synced in an order that
// survives a crash at any moment, cleaned up, looked up for one recording,
// and brought back over a recording a crash cut short.

#include "DiskCalls.h"
#include "RecordingFolderFixture.h"

#include "platform/system/LogCapture.h"
#include "services/RecordingBackups.h"

#include <QFile>

#include <cstring>

#include <optional>

using namespace quorvel;

class RecordingBackupsTest : public test::RecordingFolderFixture
{
protected:
    void SetUp() override
    {
        RecordingFolderFixture::SetUp();
        createFolder();
    }
};

TEST_F(RecordingBackupsTest, RemoveCheckpointsTakesEveryCheckpointButTheKeptOne)
{
    // The set mixes finished checkpoints and a partial copy, which must go, with a recording,
    // another hidden file and a backup-like name, which must stay.
    for (const char *name :
         {".checkpoint_a.m4a", ".checkpoint_b.m4a", ".checkpoint_c.m4a.partial", "a.m4a", ".hidden", "backup_a.m4a"})
        writeFile(name, "x");

    // The file to keep is given by the recording's name, not by the checkpoint's.
    RecordingBackups::removeCheckpoints(recordingsFolder(), "b.m4a");

    EXPECT_EQ(folderContents(), QStringList({".checkpoint_b.m4a", ".hidden", "a.m4a", "backup_a.m4a"}));
}

TEST_F(RecordingBackupsTest, OnlyTheRecordingsOwnCheckpointCanStandInForIt)
{
    // Each call looks at the folder afresh, so the same question can be asked after every change.
    const auto standIn = [&] { return RecordingBackups::checkpointFor(recordingsFolder(), "1767603600.0.m4a"); };
    // Files that look like backups but were not written for this recording.
    writeFile("backup_lecture.m4a", "an imported file");
    writeFile("interrupted_1767603600.0.m4a", "an imported file");
    writeFile(".checkpoint_1700000000.0.m4a", "another recording's checkpoint");
    EXPECT_FALSE(standIn().has_value());

    writeFile(".checkpoint_1767603600.0.m4a", "");
    EXPECT_FALSE(standIn().has_value()) << "an empty copy";

    writeFile(".checkpoint_1767603600.0.m4a", "audio");
    EXPECT_EQ(standIn(), pathInFolder(".checkpoint_1767603600.0.m4a"));
}

TEST_F(RecordingBackupsTest, ACheckpointIsSyncedUnderATemporaryNameThenRenamedOverTheOldOneAndTheFolderSynced)
{
    writeFile("take.m4a", "complete part|fragment being written");
    writeFile(".checkpoint_take.m4a", "older checkpoint");
    // Watching starts after the files are set up, so only the calls made by writeCheckpoint are
    // listed.
    const test::DiskCalls disk(recordingsFolder());

    // The length limits the copy to the first 13 bytes, so the fragment still being written stays
    // out of it.
    RecordingBackups::writeCheckpoint(pathInFolder("take.m4a"), qsizetype(strlen("complete part")));

    // The order matters. The copy is synced before the rename, so the checkpoint's name never
    // points at data that is not on disk yet, and syncing the folder afterwards makes the rename
    // itself last through a crash.
    EXPECT_EQ(disk.calls(),
              QStringList({"fdatasync take.m4a", "fdatasync .checkpoint_take.m4a.partial",
                           "rename .checkpoint_take.m4a.partial .checkpoint_take.m4a", "fsync ."}));
    EXPECT_EQ(contents(".checkpoint_take.m4a"), "complete part");
    // Only the owner may read or write the copy.
    EXPECT_EQ(modeOf(pathInFolder(".checkpoint_take.m4a")), 0600);
    EXPECT_EQ(folderContents(), QStringList({".checkpoint_take.m4a", "take.m4a"}));
}

TEST_F(RecordingBackupsTest, RecoveryPutsACheckpointOverAMissingOrShorterFileOnly)
{
    // Size alone decides: "whole" has 5 bytes against 11 and is replaced, while "other audio" also
    // has 11 and stays, although its content differs. An empty checkpoint restores nothing, and a
    // checkpoint that is not used stays on disk.
    const struct
    {
        const char *fileName;
        std::optional<QByteArray> file;
        QByteArray checkpoint;
        std::optional<QByteArray> fileAfter;
        bool checkpointStays;
    } cases[] = {
        {"missing.m4a", std::nullopt, "whole audio", "whole audio", false},
        {"cut.m4a", "whole", "whole audio", "whole audio", false},
        {"emptied.wav", "", "whole audio", "whole audio", false},
        {"longer.m4a", "whole audio and more", "whole audio", "whole audio and more", true},
        {"same.mp3", "other audio", "whole audio", "other audio", true},
        {"nothing.m4a", std::nullopt, "", std::nullopt, true},
        // A copy a crash interrupted is no checkpoint, and its name no recording.
        {"notes.txt", std::nullopt, "whole audio", std::nullopt, true},
    };
    for (const auto &entry : cases) {
        if (entry.file)
            writeFile(entry.fileName, *entry.file);
        writeFile(QStringLiteral(".checkpoint_") + entry.fileName, entry.checkpoint);
    }
    writeFile(".checkpoint_partial.m4a.partial", "half a copy");
    LogCapture log;
    const test::DiskCalls disk(recordingsFolder());

    const QStringList recovered = RecordingBackups::recoverFromCheckpoints(recordingsFolder());

    // The names come back sorted, not in the order of the table.
    EXPECT_EQ(recovered, QStringList({"cut.m4a", "emptied.wav", "missing.m4a"}));
    for (const auto &entry : cases) {
        const QString checkpoint = QStringLiteral(".checkpoint_") + entry.fileName;
        EXPECT_EQ(QFile::exists(pathInFolder(entry.fileName)), entry.fileAfter.has_value()) << entry.fileName;
        if (entry.fileAfter) {
            EXPECT_EQ(contents(entry.fileName), *entry.fileAfter) << entry.fileName;
        }
        EXPECT_EQ(QFile::exists(pathInFolder(checkpoint)), entry.checkpointStays) << entry.fileName;
    }
    EXPECT_FALSE(QFile::exists(pathInFolder("partial.m4a.partial")));
    EXPECT_TRUE(log.contains("✅ Recovered missing.m4a from its checkpoint"));
    // Three files were recovered, so the folder is synced three times and not once at the end.
    EXPECT_EQ(disk.calls().filter("fsync .").size(), 3) << "each rename is synced";
}
