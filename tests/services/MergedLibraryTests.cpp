// The merged library list as it is kept: rebuilt from the files the
// recordings folder holds, and announced at every rebuild.

#include "RecordingFolderFixture.h"

#include "services/MergedLibrary.h"

#include <QDir>
#include <QSignalSpy>

using namespace quorvel;

// Adds nothing to the folder fixture and just gives these tests a suite name of their own.
class MergedLibraryTest : public test::RecordingFolderFixture
{
};

TEST_F(MergedLibraryTest, AnItemIsLocalWhenItsFileIsInTheFolderOrTheFolderCannotBeListed)
{
    // The local record and the room share id and file name, so they always merge into one item and
    // the state of the folder alone decides its kind.
    Recording local;
    local.id = "1700000000.0";
    local.fileName = "1700000000.0.m4a";
    RemoteRecording room;
    room.id = local.id;
    room.chatId = "room";
    room.fileName = local.fileName;
    room.timestamp = store::Timestamp(1'700'000'000, 0);

    const struct
    {
        const char *folder;
        bool fileThere;
        RecordingSource::Kind kind;
    } cases[] = {
        {"listed, with the file", true, RecordingSource::Kind::local},
        {"listed, without the file", false, RecordingSource::Kind::remote},
        {"not listable", false, RecordingSource::Kind::local},
    };
    // One library serves all the cases, so the spy can count announcements across rebuilds whose
    // ids do not change.
    MergedLibrary library;
    QSignalSpy rebuilt(&library, &MergedLibrary::recordingSourcesChanged);
    for (const auto &entry : cases) {
        // Each round starts without the folder. For "not listable" it stays missing, and the local
        // record must then be trusted, since a failed listing does not show that the file is gone.
        QDir(recordingsFolder()).removeRecursively();
        if (QString(entry.folder) != "not listable")
            createFolder();
        if (entry.fileThere)
            writeFile(local.fileName, "audio");

        library.rebuild({local}, {room}, recordingsFolder());

        ASSERT_EQ(library.recordingSources().size(), 1) << entry.folder;
        EXPECT_EQ(library.recordingSources()[0].kind(), entry.kind) << entry.folder;
    }
    EXPECT_EQ(rebuilt.count(), 3) << "the same ids are announced again: titles and groups may have changed";
}
