#include "RecordingManagerFixture.h"

#include "platform/clouddrive/FileSettling.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/clouddrive/SyncFolderWatcher.h"
#include "platform/files/FileManager.h"
#include "platform/files/HeldFile.h"
#include "platform/files/OpenFolder.h"
#include "platform/system/LogCapture.h"
#include "services/MirrorCopies.h"
#include "services/MirrorFileWork.h"
#include "services/RecordingMirror.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

using Files = QMap<QString, QByteArray>;

void writeAt(const QString &path, const QByteArray &content, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.flush(); // a later write would move the time again
    file.setFileTime(when, QFileDevice::FileModificationTime);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The audio files and other visible files of `folder` with their bytes.
Files filesIn(const QString &folder)
{
    Files files;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + "/" + name);
        file.open(QIODevice::ReadOnly);
        files.insert(name, file.readAll());
    }
    return files;
}

// The kinds of entry others can put under a recording's name in a folder
// that syncs, none of which is a recording.
enum class Entry { LinkToFile, LinkToFolder, DanglingLink, Fifo, Folder };

const char *describe(Entry entry)
{
    switch (entry) {
    case Entry::LinkToFile:
        return "a link to a private file";
    case Entry::LinkToFolder:
        return "a link to a folder";
    case Entry::DanglingLink:
        return "a dangling link";
    case Entry::Fifo:
        return "a FIFO";
    case Entry::Folder:
        return "a folder";
    }
    return "";
}

// Makes `entry` at `path`; links lead to `target` (a missing one for the
// dangling link).
void make(Entry entry, const QString &path, const QString &target)
{
    const QByteArray name = QFile::encodeName(path);
    switch (entry) {
    case Entry::LinkToFile:
    case Entry::LinkToFolder:
        ASSERT_TRUE(QFile::link(target, path));
        break;
    case Entry::DanglingLink:
        ASSERT_TRUE(QFile::link(target + ".missing", path));
        break;
    case Entry::Fifo:
        ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        break;
    case Entry::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    }
}

// Every entry under `folder`, links never followed, with what it holds:
// a file its bytes and modification time, a link where it leads.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        QByteArray held = "a folder";
        if (entry.isSymLink())
            held = "a link to " + QFile::encodeName(entry.symLinkTarget());
        else if (entry.isFile())
            held = contentsOf(entry.filePath()) + " of " + QByteArray::number(entry.lastModified().toMSecsSinceEpoch());
        tree.insert(QDir(folder).relativeFilePath(entry.filePath()), held);
    }
    return tree;
}

// Every entry of `folder`, hidden ones and links included, never followed.
QStringList entriesIn(const QString &folder)
{
    return FileManager::listDirectory(folder, FileManager::HiddenFiles::Include);
}

} // namespace

// This computer's recordings store with its folder mirrored into a sync
// folder in a temporary place. The manual clock starts at the real time,
// so a file written into the sync folder is as old as the test says.
class RecordingMirrorTest : public test::RecordingManagerFixture
{
protected:
    void SetUp() override
    {
        RecordingManagerFixture::SetUp();
        clock().setNow(std::chrono::system_clock::now());
        createFolder();
        QDir().mkpath(syncFolderPath());
        m_folder = std::make_unique<SyncFolder>();
        test::runTask(m_folder->choose(syncFolderPath()));
        ASSERT_TRUE(m_folder->isAvailable());
        m_mirror = std::make_unique<RecordingMirror>(*m_folder);
        manager().useMirror(*m_mirror);
    }

    void TearDown() override
    {
        settle();
        m_mirror.reset();
        m_folder.reset();
        RecordingManagerFixture::TearDown();
    }

    QString syncFolderPath() const { return m_shared.path() + "/Sync"; }
    QString mirrorFolder() const { return syncFolderPath() + "/Documents/Recordings"; }
    QString deletionsFolder() const { return syncFolderPath() + "/Documents/Deleted Recordings"; }
    MirrorFileWork::Folders folders() const { return {documentsFolder(), syncFolderPath()}; }

    // A file another computer put in the sync folder `age` ago.
    void writeMirrored(const QString &name, const QByteArray &content, std::chrono::seconds age = 60s)
    {
        writeAt(mirrorFolder() + "/" + name, content, clock().nowDateTime().addSecs(-age.count()));
    }

    QStringList listedIds()
    {
        QStringList ids;
        for (const Recording &recording : test::runTask(manager().reloadLocalRecordings()))
            ids.append(recording.id);
        ids.sort();
        return ids;
    }

    void checkDeletionWaitsWhileAway(const std::function<void()> &goAway, const std::function<void()> &comeBack);

    QTemporaryDir m_shared;
    std::unique_ptr<SyncFolder> m_folder;
    std::unique_ptr<RecordingMirror> m_mirror;
};

TEST_F(RecordingMirrorTest, ASavedRecordingIsCopiedIntoTheSyncFolderAndKeptHere)
{
    manager().startRecording();
    clock().advance(3s);
    const StopOutcome outcome = stopAndWait();
    ASSERT_TRUE(outcome.record);
    const QString name = outcome.record->fileName;

    ASSERT_TRUE(test::processEventsUntil([&] { return QFile::exists(mirrorFolder() + "/" + name); }));
    settle();
    EXPECT_EQ(filesIn(mirrorFolder()).value(name), contents(name));
    EXPECT_TRUE(QFile::exists(pathInFolder(name)));
    // Only the whole file is ever seen there: no staging copy stays.
    EXPECT_EQ(QDir(mirrorFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(RecordingMirrorTest, AnUploadNeverReplacesADifferentFileOfTheSameName)
{
    writeFile("talk.m4a", "made here");
    writeMirrored("talk.m4a", "made elsewhere, longer");
    Recording talk;
    talk.fileName = "talk.m4a";
    test::runTask(m_mirror->uploadRecording(talk));

    EXPECT_EQ(filesIn(mirrorFolder()), (Files{{"talk.m4a", "made elsewhere, longer"}, {"talk 2.m4a", "made here"}}));
    // Uploading again finds its copy and makes none.
    test::runTask(m_mirror->uploadRecording(talk));
    EXPECT_EQ(filesIn(mirrorFolder()).size(), 2);
}

TEST_F(RecordingMirrorTest, EveryScanFirstSyncsBothWays)
{
    writeFile("here.m4a", "made here");
    writeMirrored("there.m4a", "made on the other computer");

    EXPECT_EQ(listedIds(), (QStringList{"here", "there"}));
    EXPECT_EQ(contents("there.m4a"), "made on the other computer");
    EXPECT_EQ(filesIn(mirrorFolder()).value("here.m4a"), "made here");
}

// The sync's rules, each on two folders standing for two computers' views.
TEST_F(RecordingMirrorTest, TheSyncRules)
{
    struct Row
    {
        const char *rule;
        Files local;
        Files mirrored;
        QStringList markers;
        QStringList skipped;
        Files expectedLocal;
        Files expectedMirrored;
    };
    const Row rows[] = {
        {"a file only the sync folder has comes here",
         {},
         {{"a.m4a", "A"}},
         {},
         {},
         {{"a.m4a", "A"}},
         {{"a.m4a", "A"}}},
        {"a file only this computer has goes there", {{"a.wav", "A"}}, {}, {}, {}, {{"a.wav", "A"}}, {{"a.wav", "A"}}},
        {"an upper-case extension counts; other files do not",
         {{"Talk.M4A", "T"}, {"readme.txt", "R"}},
         {{"notes.pdf", "P"}},
         {},
         {},
         {{"Talk.M4A", "T"}, {"readme.txt", "R"}},
         {{"Talk.M4A", "T"}, {"notes.pdf", "P"}}},
        {"the same name and size on both sides is one file",
         {{"a.m4a", "AAA"}},
         {{"a.m4a", "BBB"}},
         {},
         {},
         {{"a.m4a", "AAA"}},
         {{"a.m4a", "BBB"}}},
        {"a clash keeps both on both sides",
         {{"a.m4a", "here"}},
         {{"a.m4a", "there!"}},
         {},
         {},
         {{"a.m4a", "here"}, {"a 2.m4a", "there!"}},
         {{"a.m4a", "there!"}, {"a 2.m4a", "here"}}},
        {"the same bytes under another name are not copied again",
         {{"a.m4a", "same"}},
         {{"b.m4a", "same"}},
         {},
         {},
         {{"a.m4a", "same"}},
         {{"b.m4a", "same"}}},
        {"a recording deleted elsewhere is not copied back, and this computer keeps its own",
         {{"gone.m4a", "G"}},
         {},
         {"gone.m4a"},
         {},
         {{"gone.m4a", "G"}},
         {}},
        {"a marked file still in the sync folder is not copied in",
         {},
         {{"gone.m4a", "G"}},
         {"gone.m4a"},
         {},
         {},
         {{"gone.m4a", "G"}}},
        {"the recording in progress stays here", {{"now.m4a", "N"}}, {}, {}, {"now.m4a"}, {{"now.m4a", "N"}}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.rule);
        for (const QString &folder : {recordingsFolder(), mirrorFolder(), deletionsFolder()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        for (auto file = row.local.cbegin(); file != row.local.cend(); ++file)
            writeFile(file.key(), file.value());
        for (auto file = row.mirrored.cbegin(); file != row.mirrored.cend(); ++file)
            writeMirrored(file.key(), file.value());
        for (const QString &marker : row.markers)
            writeAt(deletionsFolder() + "/" + marker + ".deleted", {}, clock().nowDateTime());

        MirrorFileWork::syncFolders(folders(), {}, row.skipped, clock().nowDateTime());
        EXPECT_EQ(filesIn(recordingsFolder()), row.expectedLocal);
        EXPECT_EQ(filesIn(mirrorFolder()), row.expectedMirrored);
        // A second sync finds nothing more to do.
        const MirrorFileWork::SyncReport again =
            MirrorFileWork::syncFolders(folders(), {}, row.skipped, clock().nowDateTime());
        EXPECT_TRUE(again.downloaded.isEmpty() && again.uploaded.isEmpty())
            << again.downloaded.join(",").toStdString() << again.uploaded.join(",").toStdString();
    }
}

TEST_F(RecordingMirrorTest, AFileStillArrivingIsListedOnceComplete)
{
    QSignalSpy updated(m_mirror.get(), &RecordingMirror::folderUpdated);
    writeMirrored("slow.m4a", "first part", 0s);
    EXPECT_EQ(listedIds(), QStringList{});
    EXPECT_FALSE(QFile::exists(pathInFolder("slow.m4a")));

    writeMirrored("slow.m4a", "first part and the rest", 0s);
    clock().advance(1s);
    EXPECT_EQ(listedIds(), QStringList{});

    // Its writer stopped: the sync folder is looked at again by itself.
    clock().advance(FileSettling::quietPeriod + SyncFolderWatcher::debounceInterval);
    EXPECT_TRUE(test::processEventsUntil([&] { return updated.count() > 0; }));
    EXPECT_EQ(listedIds(), QStringList{"slow"});
    EXPECT_EQ(contents("slow.m4a"), "first part and the rest");
}

TEST_F(RecordingMirrorTest, DeletingARecordingRemovesItsSyncFolderCopyAndNeitherComesBack)
{
    writeFile("old.m4a", "recorded here");
    test::runTask(manager().refreshRecordings(false, true));
    ASSERT_TRUE(QFile::exists(mirrorFolder() + "/old.m4a"));
    ASSERT_FALSE(manager().recordingSources().isEmpty());

    test::runTask(manager().deleteRecording(manager().recordingSources().first()));
    EXPECT_FALSE(QFile::exists(pathInFolder("old.m4a")));
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/old.m4a"));
    EXPECT_EQ(listedIds(), QStringList{});

    // The other computer still has its copy: it keeps it, but never puts it back.
    QTemporaryDir otherComputer;
    ASSERT_TRUE(QDir(otherComputer.path()).mkdir("Recordings"));
    writeAt(otherComputer.path() + "/Recordings/old.m4a", "recorded here", clock().nowDateTime());
    MirrorFileWork::syncFolders({otherComputer.path(), syncFolderPath()}, {}, {}, clock().nowDateTime());
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/old.m4a"));
    EXPECT_TRUE(QFile::exists(otherComputer.path() + "/Recordings/old.m4a"));
    EXPECT_EQ(listedIds(), QStringList{});

    // A new file of that name made here is a new recording, and goes there.
    writeFile("old.m4a", "a new one");
    Recording again;
    again.fileName = "old.m4a";
    test::runTask(m_mirror->uploadRecording(again));
    EXPECT_EQ(filesIn(mirrorFolder()).value("old.m4a"), "a new one");
}

TEST_F(RecordingMirrorTest, ADeletionWhileTheFolderIsAwayIsDoneWhenItIsBack)
{
    writeFile("old.m4a", "recorded here");
    test::runTask(manager().refreshRecordings(false, true));
    ASSERT_EQ(manager().recordingSources().size(), 1);
    ASSERT_TRUE(QDir().rename(syncFolderPath(), syncFolderPath() + "-unplugged"));
    test::runTask(m_folder->refresh());

    test::runTask(manager().deleteRecording(manager().recordingSources().first()));
    EXPECT_FALSE(QFile::exists(pathInFolder("old.m4a")));

    ASSERT_TRUE(QDir().rename(syncFolderPath() + "-unplugged", syncFolderPath()));
    EXPECT_EQ(listedIds(), QStringList{});
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/old.m4a"));
    EXPECT_TRUE(QFile::exists(deletionsFolder() + "/old.m4a.deleted"));
}

TEST_F(RecordingMirrorTest, AFolderThatWentAwayIsAStateAndLocalRecordingsStay)
{
    writeFile("kept.m4a", "recorded here");
    ASSERT_TRUE(QDir(syncFolderPath()).removeRecursively());
    LogCapture log;

    EXPECT_EQ(listedIds(), QStringList{"kept"});
    EXPECT_EQ(contents("kept.m4a"), "recorded here");
    // The folder's watcher may have a look under way, begun as the folder
    // went: its answer is awaited, not the moment it is asked.
    EXPECT_TRUE(test::processEventsUntil([&] { return m_folder->state() == SyncFolder::State::Unavailable; }))
        << int(m_folder->state());
    EXPECT_TRUE(m_folder->problem().contains(syncFolderPath()));

    Recording kept;
    kept.fileName = "kept.m4a";
    const AppError error = test::errorOf(m_mirror->uploadRecording(kept));
    EXPECT_EQ(error.description(), "Sync folder not available");
    EXPECT_EQ(error.domain(), "RecordingManager");
    EXPECT_TRUE(QFile::exists(pathInFolder("kept.m4a")));
}

TEST_F(RecordingMirrorTest, TheRecordingInProgressIsNeitherListedNorMirrored)
{
    manager().startRecording();
    clock().advance(2s);
    const QString name = *manager().currentRecordingId() + ".m4a";
    ASSERT_TRUE(QFile::exists(pathInFolder(name)));
    EXPECT_EQ(listedIds(), QStringList{});
    EXPECT_FALSE(QFile::exists(mirrorFolder() + "/" + name));
    manager().discardRecording();
}

TEST_F(RecordingMirrorTest, MissingRecordingsAreUploadedFiveAtATimeWithAPauseAfterEachBatchButNotDeletedOnes)
{
    QList<Recording> recordings;
    for (int index = 0; index < 12; ++index) {
        Recording recording;
        recording.fileName = QStringLiteral("r%1.m4a").arg(index);
        writeFile(recording.fileName, QByteArray::number(index));
        recordings.append(recording);
    }
    // One more, deleted on another computer: it stays here but does not go back.
    Recording deletedElsewhere;
    deletedElsewhere.fileName = "gone.m4a";
    writeFile(deletedElsewhere.fileName, "deleted elsewhere");
    writeAt(deletionsFolder() + "/gone.m4a.deleted", {}, clock().nowDateTime());
    recordings.append(deletedElsewhere);
    LogCapture log;
    test::StartedTask<> uploading(m_mirror->uploadMissing(recordings));
    // The copies run off the main thread and each batch ends in a pause on
    // the clock: wait until the work stands at a pause (on a busy machine
    // that takes a while), then pass it.
    for (int round = 0; round < 100 && !uploading.isFinished(); ++round) {
        test::processEventsUntil([&] { return uploading.isFinished() || clock().activeTimerCount() > 0; });
        clock().advance(1s);
    }
    uploading.result();

    QStringList batches;
    for (const QString &line : log.lines()) {
        if (line.startsWith("🔄 Processing batch"))
            batches.append(line);
    }
    EXPECT_EQ(batches,
              (QStringList{"🔄 Processing batch 1 of 3.0: 5 files", "🔄 Processing batch 2 of 3.0: 5 files",
                           "🔄 Processing batch 3 of 3.0: 2 files"}));
    EXPECT_TRUE(log.contains("🔄 Background sync completed: attempted to upload 12 recordings"));
    EXPECT_EQ(filesIn(mirrorFolder()).size(), 12);
    EXPECT_FALSE(filesIn(mirrorFolder()).contains("gone.m4a"));
}

// Others can put links, folders and FIFOs into the sync folder (another
// computer, a sync app that carries links), and this computer's folder
// must not send any on. Such an entry is no recording on either side: it
// is neither followed nor copied, and it hides no real file.
TEST_F(RecordingMirrorTest, EntriesThatAreNotRegularFilesAreAbsentOnBothSides)
{
    const QString secret = m_shared.path() + "/id_ed25519";
    const QString secretFolder = m_shared.path() + "/home";
    for (const Entry entry :
         {Entry::LinkToFile, Entry::LinkToFolder, Entry::DanglingLink, Entry::Fifo, Entry::Folder}) {
        for (const bool inSyncFolder : {true, false}) {
            SCOPED_TRACE(std::string(describe(entry)) + (inSyncFolder ? " in the sync folder" : " here"));
            for (const QString &folder : {recordingsFolder(), mirrorFolder(), deletionsFolder(), secretFolder}) {
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
            }
            writeAt(secret, "PRIVATE KEY", clock().nowDateTime().addSecs(-60));
            writeAt(secretFolder + "/notes.m4a", "private notes", clock().nowDateTime().addSecs(-60));
            const QString from = inSyncFolder ? mirrorFolder() : recordingsFolder();
            const QString to = inSyncFolder ? recordingsFolder() : mirrorFolder();
            make(entry, from + "/x.m4a", entry == Entry::LinkToFolder ? secretFolder : secret);
            // A real recording of that name on the other side goes across
            // beside it, and is not taken for a clash with what the entry shows.
            writeAt(to + "/y.m4a", "a real recording", clock().nowDateTime().addSecs(-60));
            make(entry, from + "/y.m4a", entry == Entry::LinkToFolder ? secretFolder : secret);

            const MirrorFileWork::SyncReport report =
                MirrorFileWork::syncFolders(folders(), {}, {}, clock().nowDateTime());

            EXPECT_EQ(entriesIn(to), QStringList{"y.m4a"});
            EXPECT_EQ(entriesIn(from), (QStringList{"x.m4a", "y 2.m4a", "y.m4a"}));
            EXPECT_EQ(contentsOf(from + "/y 2.m4a"), "a real recording");
            EXPECT_EQ(contentsOf(to + "/y.m4a"), "a real recording");
            EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("; ").toStdString();
            EXPECT_EQ(contentsOf(secret), "PRIVATE KEY");
            EXPECT_EQ(entriesIn(secretFolder), QStringList{"notes.m4a"});
        }
    }
}

// The jobs on one file (after a save, the copy back, playback) never open
// a link in the sync folder either.
TEST_F(RecordingMirrorTest, NoSingleFileJobGoesThroughALink)
{
    const QString secret = m_shared.path() + "/id_ed25519";
    writeAt(secret, "PRIVATE KEY", clock().nowDateTime().addSecs(-60));
    ASSERT_TRUE(QFile::link(secret, mirrorFolder() + "/theirs.m4a"));
    ASSERT_TRUE(QFile::link(secret, pathInFolder("mine.m4a")));

    Recording mine;
    mine.fileName = "mine.m4a";
    EXPECT_EQ(test::errorOf(m_mirror->uploadRecording(mine)).description(), "Source file not found");
    EXPECT_FALSE(MirrorFileWork::ensureLocalCopy("theirs.m4a", folders(), clock().nowDateTime()));
    EXPECT_EQ(test::runTask(m_mirror->mirroredCopyOf("theirs.m4a")), std::nullopt);
    EXPECT_EQ(MirrorFileWork::mirroredNames(folders()), QStringList{});
    EXPECT_EQ(entriesIn(mirrorFolder()), QStringList{"theirs.m4a"});
    EXPECT_EQ(entriesIn(recordingsFolder()), QStringList{"mine.m4a"});
}

// The copy the player and the transcription read is the file that was
// checked: swapped for a link to a private file of the user (or for
// another file) between the look and the open, the private file is
// never read.
TEST_F(RecordingMirrorTest, ASyncCopyIsReadAsTheFileThatWasChecked)
{
    const QString secret = m_shared.path() + "/id_ed25519";
    writeAt(secret, "PRIVATE KEY", clock().nowDateTime().addSecs(-60));
    writeAt(mirrorFolder() + "/theirs.m4a", "their recording", clock().nowDateTime().addSecs(-60));

    std::optional<RecordingMirror::MirroredCopy> copy = test::runTask(m_mirror->mirroredCopyOf("theirs.m4a"));
    ASSERT_TRUE(copy.has_value());
    ASSERT_NE(copy->file, nullptr);
    EXPECT_EQ(copy->path, mirrorFolder() + "/theirs.m4a");
    ASSERT_TRUE(QFile::rename(mirrorFolder() + "/theirs.m4a", m_shared.path() + "/theirs moved.m4a"));
    ASSERT_TRUE(QFile::link(secret, mirrorFolder() + "/theirs.m4a"));

    EXPECT_EQ(contentsOf(copy->file->path()), "their recording");
    EXPECT_EQ(QFileInfo(copy->file->path()).fileName(), "theirs.m4a");
}

// A deletion marker is only a name: a link under a marker's name (to a
// file, to nothing) or a folder there counts as the marker, and what it
// leads to is left as it was.
TEST_F(RecordingMirrorTest, ADeletionMarkerIsNeverWrittenThroughALink)
{
    const QString notes = m_shared.path() + "/notes.txt";
    for (const Entry entry : {Entry::LinkToFile, Entry::DanglingLink, Entry::Folder}) {
        SCOPED_TRACE(describe(entry));
        for (const QString &folder : {mirrorFolder(), deletionsFolder()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        QFile::remove(notes + ".missing");
        writeAt(notes, "my notes", clock().nowDateTime());
        writeMirrored("talk.m4a", "recorded");
        make(entry, deletionsFolder() + "/talk.m4a.deleted", notes);

        MirrorFileWork::deleteCopy("talk.m4a", MirrorCopy::of(OpenFolder::open(mirrorFolder()), "talk.m4a"), folders());

        EXPECT_EQ(contentsOf(notes), "my notes");
        EXPECT_FALSE(QFile::exists(notes + ".missing"));
        EXPECT_EQ(entriesIn(mirrorFolder()), QStringList{});
        EXPECT_EQ(MirrorFileWork::deletedNames(folders()), QStringList{"talk.m4a"});
    }
    // A marker made new is an empty file of the sync folder's own.
    MirrorFileWork::deleteCopy("other.m4a", std::nullopt, folders());
    EXPECT_EQ(FileManager::regularFile(OpenFolder::open(deletionsFolder()), "other.m4a.deleted")->size, 0);
}

// Replacing a recording's file by a smaller one (a new encoding) replaces
// its copy in the sync folder too: the two never meet as a clash, which
// would bring the old audio back here as "talk 2" and send the new one to
// the other computers as "talk 2". Also when the folder was away.
TEST_F(RecordingMirrorTest, AReplacedRecordingReplacesItsSyncFolderCopy)
{
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away ? "the folder away at the replacement" : "the folder there");
        const QString name = away ? "lecture.wav" : "talk.wav";
        test::writeSineWav(pathInFolder(name), 16000, 1, 1.0);
        EXPECT_TRUE(listedIds().contains(QFileInfo(name).completeBaseName()));
        ASSERT_EQ(filesIn(mirrorFolder()).value(name), contents(name));
        const QString smaller = m_shared.path() + "/resampled.wav";
        test::writeSineWav(smaller, 8000, 1, 1.0);
        const QByteArray newAudio = contentsOf(smaller);
        if (away) {
            ASSERT_TRUE(QDir().rename(syncFolderPath(), syncFolderPath() + "-unplugged"));
            test::runTask(m_folder->refresh());
        }
        Recording recording;
        recording.id = QFileInfo(name).completeBaseName();
        recording.fileName = name;

        test::runTask(manager().replaceRecordingFile(recording, smaller));
        if (away) {
            ASSERT_TRUE(QDir().rename(syncFolderPath() + "-unplugged", syncFolderPath()));
        }
        listedIds();

        EXPECT_EQ(contents(name), newAudio);
        EXPECT_EQ(filesIn(mirrorFolder()).value(name), newAudio);
        const QString duplicate = QFileInfo(name).completeBaseName() + " 2.wav";
        EXPECT_FALSE(QFile::exists(pathInFolder(duplicate)));
        EXPECT_FALSE(QFile::exists(mirrorFolder() + "/" + duplicate));
    }
    EXPECT_EQ(listedIds(), (QStringList{"lecture", "talk"}));
}

// Imported files keep their names, so another computer's "Lecture.wav" and
// this one's are common. The first sync keeps both (each side gets the
// other's as "Lecture 2.wav"); deleting or resampling this computer's
// Lecture then acts on its own copy, "Lecture 2.wav" there, and never on the
// other computer's file. Also for recordings from before their copies were
// recorded: a scan finds their copies by their bytes, and until one has,
// nothing of their name is touched.
TEST_F(RecordingMirrorTest, DeletingOrResamplingActsOnlyOnTheRecordingsOwnCopy)
{
    enum class Change { Delete, Resample };
    enum class Records { Kept, FromBefore, FromBeforeNoScan };
    const struct
    {
        const char *name;
        Change change;
        Records records;
    } rows[] = {
        {"deleted", Change::Delete, Records::Kept},
        {"resampled", Change::Resample, Records::Kept},
        {"deleted, recorded before copies were, after a scan", Change::Delete, Records::FromBefore},
        {"resampled, recorded before copies were, after a scan", Change::Resample, Records::FromBefore},
        {"deleted, recorded before copies were, before any scan", Change::Delete, Records::FromBeforeNoScan},
    };
    const QString resampled = m_shared.path() + "/resampled.wav";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        test::writeSineWav(resampled, 8000, 1, 1.0); // taken by each replacement
        const QByteArray newAudio = contentsOf(resampled);
        for (const QString &folder : {recordingsFolder(), mirrorFolder(), deletionsFolder()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        Environment::current().preferences().remove(QLatin1String(MirrorCopies::preferenceKey));
        const QString theirs = m_shared.path() + "/theirs.wav";
        test::writeSineWav(theirs, 16000, 1, 1.5);
        const QByteArray otherComputers = contentsOf(theirs);
        writeMirrored("Lecture.wav", otherComputers);
        test::writeSineWav(pathInFolder("Lecture.wav"), 16000, 1, 1.0);
        const QByteArray mine = contents("Lecture.wav");
        ASSERT_EQ(listedIds(), (QStringList{"Lecture", "Lecture 2"}));
        ASSERT_EQ(filesIn(mirrorFolder()), (Files{{"Lecture.wav", otherComputers}, {"Lecture 2.wav", mine}}));
        if (row.records != Records::Kept)
            Environment::current().preferences().remove(QLatin1String(MirrorCopies::preferenceKey));
        if (row.records == Records::FromBefore)
            listedIds();
        Recording lecture;
        lecture.id = "Lecture";
        lecture.fileName = "Lecture.wav";

        if (row.change == Change::Delete) {
            test::runTask(manager().refreshRecordings(false, false));
            if (row.records == Records::FromBeforeNoScan)
                Environment::current().preferences().remove(QLatin1String(MirrorCopies::preferenceKey));
            const QList<RecordingSource> sources = manager().recordingSources();
            const auto found = std::find_if(sources.cbegin(), sources.cend(),
                                            [](const RecordingSource &item) { return item.id() == "Lecture"; });
            ASSERT_NE(found, sources.cend());
            test::runTask(manager().deleteRecording(*found));
        } else {
            test::runTask(manager().replaceRecordingFile(lecture, resampled));
        }
        listedIds();

        EXPECT_EQ(filesIn(mirrorFolder()).value("Lecture.wav"), otherComputers);
        EXPECT_FALSE(QFile::exists(deletionsFolder() + "/Lecture.wav.deleted"));
        if (row.change == Change::Delete) {
            EXPECT_FALSE(QFile::exists(pathInFolder("Lecture.wav")));
            if (row.records == Records::FromBeforeNoScan)
                continue; // which file was its copy is not known: both stay
            EXPECT_EQ(filesIn(mirrorFolder()), (Files{{"Lecture.wav", otherComputers}}));
            EXPECT_TRUE(QFile::exists(deletionsFolder() + "/Lecture 2.wav.deleted"));
            EXPECT_EQ(filesIn(recordingsFolder()), (Files{{"Lecture 2.wav", otherComputers}}));
        } else {
            EXPECT_EQ(filesIn(mirrorFolder()), (Files{{"Lecture.wav", otherComputers}, {"Lecture 2.wav", newAudio}}));
            EXPECT_EQ(filesIn(recordingsFolder()),
                      (Files{{"Lecture.wav", newAudio}, {"Lecture 2.wav", otherComputers}}));
        }
    }
}

// A recording that comes through the sync folder keeps its own time: the
// copy keeps the file's times, and a recorder's file name holds its start.
// Anyone can name a file like the recorder: a name's time after the file's
// own times is no start.
TEST_F(RecordingMirrorTest, ACopiedRecordingIsDatedByTheRecordingNotByTheCopy)
{
    const QDateTime recorded = clock().nowDateTime().addSecs(-3 * 3600);
    const QDateTime started =
        QDateTime::fromMSecsSinceEpoch(recorded.addSecs(-600).toSecsSinceEpoch() * 1000 + 250, Qt::UTC);
    const QString recorderName = QString::number(started.toSecsSinceEpoch()) + ".25";
    writeAt(mirrorFolder() + "/Interview.m4a", "made elsewhere", recorded);
    writeAt(mirrorFolder() + "/" + recorderName + ".m4a", "recorded elsewhere", recorded);
    writeAt(mirrorFolder() + "/4102444800.0.m4a", "named for the year 2100", recorded);
    writeAt(pathInFolder("Seminar.m4a"), "made here", recorded);

    QMap<QString, QDateTime> dates;
    for (const Recording &recording : test::runTask(manager().reloadLocalRecordings()))
        dates.insert(recording.id, recording.createdAt);

    EXPECT_EQ(dates.value("Interview"), recorded);
    EXPECT_EQ(dates.value(recorderName), started);
    EXPECT_EQ(dates.value("4102444800.0"), recorded);
    EXPECT_EQ(dates.value("Seminar"), recorded);
    EXPECT_EQ(FileManager::regularFile(OpenFolder::open(mirrorFolder()), "Seminar.m4a")->modified, recorded);
}

// Others can write into the sync folder, and the user's own folders can
// change while the app runs: any part of the way to a folder a job works in
// (the sync folder's Documents, Recordings and Deleted Recordings, this
// computer's Recordings) may be a link, there at the start or swapped in
// between two jobs. Each job then reads, writes and deletes nothing, here,
// in the sync folder or where the link leads (here someone's music, with
// files named like the recordings the jobs work on), and a link in the
// sync folder makes it unavailable with its reason.
TEST_F(RecordingMirrorTest, NoJobGoesThroughALinkOnTheWayToItsFolders)
{
    enum class Swapped { AtStart, BetweenJobs };
    struct Part
    {
        const char *name;
        QString path;
        bool inSyncFolder;
    };
    const Part parts[] = {
        {"Documents in the sync folder", syncFolderPath() + "/Documents", true},
        {"Recordings in the sync folder", mirrorFolder(), true},
        {"Deleted Recordings in the sync folder", deletionsFolder(), true},
        {"Recordings here", recordingsFolder(), false},
    };
    Recording mine;
    mine.fileName = "mine.m4a";
    Recording theirs;
    theirs.fileName = "private.m4a";
    const auto unchanged = []() -> QCoro::Task<> { co_return; };
    const struct
    {
        const char *name;
        std::function<void()> run;
    } jobs[] = {
        {"a sync, with a deletion to do", [&] { test::runTask(m_mirror->syncRecordingFolders()); }},
        {"an upload", [&] { test::errorOf(m_mirror->uploadRecording(mine)); }},
        {"a copy back", [&] { test::runTask(m_mirror->ensureLocalCopy(theirs)); }},
        {"a deletion", [&] { test::runTask(m_mirror->deleteMirroredCopy("gone.m4a")); }},
        {"a replacement", [&] { test::runTask(m_mirror->replaceFile("mine.m4a", unchanged)); }},
    };
    const QString music = m_shared.path() + "/Music";
    const QString aside = m_shared.path() + "/aside";
    for (const Part &part : parts) {
        for (const Swapped swapped : {Swapped::AtStart, Swapped::BetweenJobs}) {
            if (!part.inSyncFolder && swapped == Swapped::AtStart)
                continue; // this computer's folder is no part of the sync folder's state
            for (const auto &job : jobs) {
                SCOPED_TRACE(std::string(part.name)
                             + (swapped == Swapped::AtStart ? " at the start, " : " between jobs, ") + job.name);
                for (const QString &folder : {syncFolderPath(), music, aside, recordingsFolder()}) {
                    QFile::remove(folder); // a link left by the case before
                    QDir(folder).removeRecursively();
                }
                for (const QString &folder : {recordingsFolder(), mirrorFolder(), deletionsFolder(), aside,
                                              music + "/Recordings", music + "/Deleted Recordings"})
                    ASSERT_TRUE(QDir().mkpath(folder));
                writeFile("mine.m4a", "recorded here");
                writeMirrored("theirs.m4a", "recorded elsewhere");
                writeMirrored("gone.m4a", "deleted here");
                for (const QString &file : {QString("private.m4a"), QString("gone.m4a"), QString("mine.m4a"),
                                            QString("Recordings/private.m4a"), QString("Recordings/gone.m4a")})
                    writeAt(music + "/" + file, "private music: " + file.toUtf8(), clock().nowDateTime().addSecs(-60));
                Environment::current().preferences().setValue(QLatin1String(RecordingMirror::pendingDeletionsKey),
                                                              QStringLiteral("gone.m4a"));
                Environment::current().preferences().remove(QLatin1String(RecordingMirror::pendingReplacementsKey));
                // The sync folder is made anew for each case: chosen again.
                test::runTask(m_folder->choose(syncFolderPath()));
                ASSERT_TRUE(m_folder->isAvailable());

                ASSERT_TRUE(QDir().rename(part.path, aside + "/" + QFileInfo(part.path).fileName()));
                ASSERT_TRUE(QFile::link(music, part.path));
                if (swapped == Swapped::AtStart)
                    test::runTask(m_folder->refresh());
                const QMap<QString, QByteArray> before = treeOf(m_shared.path());
                const QMap<QString, QByteArray> here = treeOf(documentsFolder());

                job.run();
                settle();

                EXPECT_EQ(treeOf(m_shared.path()), before);
                EXPECT_EQ(treeOf(documentsFolder()), here);
                if (part.inSyncFolder) {
                    EXPECT_TRUE(
                        test::processEventsUntil([&] { return m_folder->state() == SyncFolder::State::Unavailable; }));
                    EXPECT_EQ(m_folder->problem(), part.path + " is a link, not a folder.");
                }
            }
        }
    }
}

// The folder the user chose is the one the mirror uses, not whatever its
// name leads to later: swapped between two jobs for a link (to another
// sync folder, or to a folder of the user's own recordings) or for another
// folder, it is unavailable until chosen again, and no job reads, copies or
// deletes anything there, not even a file with the bytes of a recording's
// copy.
TEST_F(RecordingMirrorTest, TheChosenFolderSwappedForAnotherIsNeverUsed)
{
    const QString other = m_shared.path() + "/Other";
    const QString aside = m_shared.path() + "/Sync.real";
    const struct
    {
        const char *name;
        bool marked;
        bool link;
    } rows[] = {
        {"a link to another sync folder", true, true},
        {"a link to a folder of the user's own", false, true},
        {"another folder in its place, marked too", true, false},
        {"another folder in its place", false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(syncFolderPath());
        for (const QString &folder : {syncFolderPath(), other, aside, recordingsFolder()})
            QDir(folder).removeRecursively();
        Environment::current().preferences().remove(QLatin1String(RecordingMirror::pendingDeletionsKey));
        ASSERT_TRUE(QDir().mkpath(recordingsFolder()));
        ASSERT_TRUE(QDir().mkpath(syncFolderPath()));
        test::runTask(m_folder->choose(syncFolderPath()));
        writeFile("mine.m4a", "recorded here");
        ASSERT_EQ(listedIds(), QStringList{"mine"});
        ASSERT_EQ(filesIn(mirrorFolder()).value("mine.m4a"), "recorded here");

        const QString swapped = row.link ? other : syncFolderPath();
        ASSERT_TRUE(QDir().rename(syncFolderPath(), aside));
        ASSERT_TRUE(QDir().mkpath(swapped + "/Documents/Recordings"));
        ASSERT_TRUE(QDir().mkpath(swapped + "/Documents/Deleted Recordings"));
        writeAt(swapped + "/Documents/Recordings/other-private.wav", "private", clock().nowDateTime().addSecs(-60));
        writeAt(swapped + "/Documents/Recordings/mine.m4a", "recorded here", clock().nowDateTime().addSecs(-60));
        if (row.marked)
            writeAt(swapped + "/" + SyncFolder::markName, {}, clock().nowDateTime());
        if (row.link) {
            ASSERT_TRUE(QFile::link(other, syncFolderPath()));
        }
        const QMap<QString, QByteArray> before = treeOf(m_shared.path());

        EXPECT_EQ(listedIds(), QStringList{"mine"});
        QFile::remove(pathInFolder("mine.m4a"));
        test::runTask(m_mirror->deleteMirroredCopy("mine.m4a"));
        settle();

        EXPECT_EQ(treeOf(m_shared.path()), before);
        EXPECT_EQ(entriesIn(recordingsFolder()), QStringList{});
        EXPECT_EQ(m_folder->state(), SyncFolder::State::Unavailable);
        EXPECT_TRUE(m_folder->problem().contains(syncFolderPath())) << m_folder->problem().toStdString();
        EXPECT_EQ(Environment::current().preferences().stringValue(QLatin1String(RecordingMirror::pendingDeletionsKey)),
                  "mine.m4a");
    }
}

// A sync folder on a drive or share that went away leaves an empty mount
// point, or loses its Documents: nothing is made there, a deletion made
// meanwhile stays pending, and once the folder is back (noticed by the
// watcher, without a save or a reload) the deletion is done in it.
void RecordingMirrorTest::checkDeletionWaitsWhileAway(const std::function<void()> &goAway,
                                                      const std::function<void()> &comeBack)
{
    QFile::remove(deletionsFolder() + "/old.m4a.deleted");
    writeFile("old.m4a", "recorded here");
    test::runTask(manager().refreshRecordings(false, true));
    ASSERT_EQ(filesIn(mirrorFolder()).value("old.m4a"), "recorded here");
    ASSERT_EQ(manager().recordingSources().size(), 1);
    goAway();
    const QMap<QString, QByteArray> before = treeOf(m_shared.path());

    test::runTask(manager().deleteRecording(manager().recordingSources().first()));
    listedIds();
    settle();

    EXPECT_EQ(treeOf(m_shared.path()), before);
    EXPECT_EQ(m_folder->state(), SyncFolder::State::Unavailable);
    EXPECT_TRUE(m_folder->problem().contains("is not there")) << m_folder->problem().toStdString();
    EXPECT_EQ(Environment::current().preferences().stringValue(QLatin1String(RecordingMirror::pendingDeletionsKey)),
              "old.m4a");

    comeBack();
    clock().advance(SyncFolderWatcher::returnLookInterval);
    EXPECT_TRUE(test::processEventsUntil([&] { return m_folder->isAvailable(); }));
    clock().advance(SyncFolderWatcher::debounceInterval);
    EXPECT_TRUE(test::processEventsUntil([&] { return !QFile::exists(mirrorFolder() + "/old.m4a"); }));
    settle();
    EXPECT_TRUE(QFile::exists(deletionsFolder() + "/old.m4a.deleted"));
    EXPECT_FALSE(Environment::current().preferences().contains(RecordingMirror::pendingDeletionsKey));
    EXPECT_EQ(listedIds(), QStringList{});
}

TEST_F(RecordingMirrorTest, AFolderThatWentAwayGetsNothingMadeAndItsDeletionWaits)
{
    const struct
    {
        const char *name;
        QString away;
        bool emptyFolderLeft;
    } rows[] = {
        {"the drive away, its mount point left", syncFolderPath(), true},
        {"its Documents removed", syncFolderPath() + "/Documents", false},
    };
    const QString aside = m_shared.path() + "/aside";
    test::runTask(m_mirror->prepare());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        checkDeletionWaitsWhileAway(
            [&] {
                ASSERT_TRUE(QDir().rename(row.away, aside));
                if (row.emptyFolderLeft) {
                    ASSERT_TRUE(QDir().mkpath(row.away));
                }
            },
            [&] {
                if (row.emptyFolderLeft) {
                    ASSERT_TRUE(QDir().rmdir(row.away));
                }
                ASSERT_TRUE(QDir().rename(aside, row.away));
            });
    }
}

// The same with a real mount: the sync folder is a drive (a bind mount of
// a folder) that is unmounted, leaving its empty mount point, and mounted
// again. Mounting needs a mount namespace of the test's own (MOUNT_TESTS in
// the test's CMakeLists.txt runs this one under `unshare`).
class RecordingMirrorMountTest : public RecordingMirrorTest
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("QUORVEL_MOUNT_NAMESPACE") != "1")
            GTEST_SKIP() << "needs a mount namespace of its own (unshare --user --map-root-user --mount)";
        RecordingMirrorTest::SetUp();
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        if (m_mounted)
            unmount();
        RecordingMirrorTest::TearDown();
    }

    QString drive() const { return m_shared.path() + "/drive"; }
    void mount()
    {
        ASSERT_EQ(::mount(QFile::encodeName(drive()).constData(), QFile::encodeName(syncFolderPath()).constData(),
                          nullptr, MS_BIND, nullptr),
                  0)
            << std::strerror(errno);
        m_mounted = true;
    }
    void unmount()
    {
        ASSERT_EQ(::umount2(QFile::encodeName(syncFolderPath()).constData(), MNT_DETACH), 0) << std::strerror(errno);
        m_mounted = false;
    }

    bool m_mounted = false;
};

TEST_F(RecordingMirrorMountTest, AFolderOnADriveThatIsUnmountedGetsNothingMadeAndItsDeletionWaits)
{
    // The chosen folder becomes the drive's root, mounted where it was:
    // the same folder, so still the one chosen.
    ASSERT_TRUE(QDir().rename(syncFolderPath(), drive()));
    ASSERT_TRUE(QDir().mkpath(syncFolderPath()));
    mount();
    test::runTask(m_mirror->prepare());
    ASSERT_TRUE(m_folder->isAvailable()) << m_folder->problem().toStdString();

    checkDeletionWaitsWhileAway([&] { unmount(); }, [&] { mount(); });
}

// A file name that is not UTF-8 (an old Latin-1 "Vortrag ä.m4a") has no
// QString that opens it again: it is not copied, on either side, and the
// sync folder's section says which files and why, every other file syncing.
TEST_F(RecordingMirrorTest, ANameThatIsNotUtf8IsNotSyncedAndSaysSo)
{
    QList<QByteArray> oddNames;
    for (const QString &folder : {mirrorFolder(), recordingsFolder()})
        oddNames.append(QFile::encodeName(folder) + "/Vortrag \xe4.m4a");
    for (const QByteArray &path : oddNames) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "audio", 5), 5);
        ::close(fd);
    }
    writeMirrored("there.m4a", "made on the other computer");
    const MirrorFileWork::SyncReport report = MirrorFileWork::syncFolders(folders(), {}, {}, clock().nowDateTime());
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("; ").toStdString();
    EXPECT_EQ(report.undecodable.size(), 2);

    EXPECT_TRUE(listedIds().contains("there"));
    EXPECT_TRUE(m_folder->notice().contains("not UTF-8")) << m_folder->notice().toStdString();
    EXPECT_TRUE(m_folder->notice().contains(mirrorFolder() + "/Vortrag ")) << m_folder->notice().toStdString();
    EXPECT_EQ(filesIn(mirrorFolder()).keys(), QStringList{"there.m4a"});
    // Left as they were, under their own bytes.
    for (const QByteArray &path : oddNames) {
        struct stat status = {};
        EXPECT_EQ(::stat(path.constData(), &status), 0) << path.constData();
        EXPECT_EQ(status.st_size, 5);
        ::unlink(path.constData()); // no QString names it for the temporary folder's removal
    }
}

// With no folder chosen there is nothing to sync and nothing failed: the log
// says so without an error mark; a chosen folder that cannot be used says why.
TEST_F(RecordingMirrorTest, TheBackgroundSyncSaysWhyItSkips)
{
    Recording recording;
    recording.fileName = QStringLiteral("r.m4a");
    writeFile(recording.fileName, "audio");

    m_folder->stopSyncing();
    LogCapture notChosen;
    test::runTask(m_mirror->uploadMissing({recording}));
    EXPECT_TRUE(notChosen.lines().contains("No sync folder is chosen - skipping background sync"))
        << notChosen.lines().join('\n').toStdString();

    writeAt(syncFolderPath() + "/a-file", "not a folder", clock().nowDateTime());
    test::runTask(m_folder->choose(syncFolderPath() + "/a-file"));
    LogCapture unusable;
    test::runTask(m_mirror->uploadMissing({recording}));
    ASSERT_FALSE(m_folder->problem().isEmpty());
    EXPECT_TRUE(unusable.lines().contains("❌ Could not use the sync folder: " + m_folder->problem()))
        << unusable.lines().join('\n').toStdString();
}
