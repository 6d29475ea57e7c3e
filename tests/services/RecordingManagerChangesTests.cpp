// The library's changes outside of capture: importing never replaces and
// never leaves a partial file, deleting takes the file, its checkpoint and
// its photos and keeps the item from coming back as a cloud item, and the
// record updates re-merge the list.

#include "RecordingRoomsTest.h"

#include "fakes/ScriptedAudioRecorder.h"
#include "models/StorePaths.h"
#include "platform/audio/AudioDecoder.h"
#include "services/DocumentTextReader.h"
#include "services/RecordingChatRooms.h"
#include "services/RecordingManager.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"
#include "support/AudioFixtures.h"
#include "support/FileModes.h"
#include "support/LibraryItemIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <memory>
#include <sys/stat.h>

using namespace quorvel;

namespace {

// Replaces what the path held, since WriteOnly truncates, and the bytes reach the disk when the
// local QFile closes at the end. The folder must exist already. A failed ASSERT_TRUE leaves this
// helper alone, so the calling test records the failure but goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Runs the manager on real files in two places: the recordings folder, which its scans read, and a
// separate folder for import sources, which they do not. A test changes the disk first and then
// calls refresh(), because files written by hand enter the lists through a scan. Tests with chat
// rooms sign a profile in before they write the room.
class RecordingManagerChangesTest : public test::RecordingRoomsTest
{
protected:
    void SetUp() override
    {
        // The base goes first because startManager() needs services().
        test::RecordingRoomsTest::SetUp();
        startManager();
    }
    std::unique_ptr<test::AccountServices> makeServices() override
    {
        // The script is a member with an initialiser, so it exists before SetUp() runs, and
        // services made again after a restart use the same one.
        return std::make_unique<test::AccountServices>(test::ScriptedAudioRecorder::factory(m_script));
    }

    // Fetched through services() on each call and not kept, as restart() replaces the services and
    // a stored reference would dangle.
    RecordingManager &manager() { return services().recordings(); }
    // The application started again on the same store and folders, `uid`
    // signed in: the store, the session with its cloud list and the
    // recordings store are all made anew.
    void restart(const QString &uid)
    {
        // The old services end before the environment and the store's rules are set up again, so
        // nothing of the former run works on during the new one.
        endServices();
        // The new environment object is a copy of the current one, so its values, and with them
        // the folders, carry over the restart.
        Environment::install(std::make_shared<Environment>(Environment::current()));
        installAccessRules(store());
        services().users();
        // Delivers what creating the user service has queued before the profile is signed in.
        QCoreApplication::processEvents();
        signInProfile(uid);
        startManager();
    }
    // Joins plain text without checking or cleaning it, so the file need not exist. The folder is
    // asked of the current manager, which keeps the path right after a restart.
    QString folderPath(const QString &name) { return manager().recordingsFolder() + QLatin1Char('/') + name; }
    QString outsidePath(const QString &name) const { return m_outside.filePath(name); }
    QStringList folderEntries()
    {
        // Hidden is needed because the side files (.id_, .title_, .checkpoint_, .importing_) start
        // with a dot. Folders are left out, so an empty list means that no file is left, not that
        // the folder holds nothing at all.
        return QDir(manager().recordingsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void refresh() { test::runTask(manager().refreshRecordings(false, true)); }

private:
    // The recordings store as the application makes it, following the sessions.
    void startManager()
    {
        services().sessions();
        // Lets events queued by the start arrive before the test's first step.
        QCoreApplication::processEvents();
    }

    // A folder of its own, so that a source is not listed by a scan before it is imported, and an
    // import has to bring the bytes across.
    QTemporaryDir m_outside;
    std::shared_ptr<test::RecorderScript> m_script = std::make_shared<test::RecorderScript>();
};

TEST_F(RecordingManagerChangesTest, AnImportedFileJoinsTheLibraryUnderANameNothingElseUses)
{
    // Both the plain name and the first numbered one are taken, so the import has to count on:
    // talk.wav, talk 2.wav, then talk 3.wav.
    test::writeSineWav(folderPath("talk.wav"), 8000, 1, 0.5);
    test::writeSineWav(folderPath("talk 2.wav"), 8000, 1, 0.5);
    refresh();
    QFile existing(folderPath("talk.wav"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QByteArray before = existing.readAll();
    // Closed here and opened again by path after the import. A handle kept open could still show
    // the old content if another file had been moved over the name.
    existing.close();
    // Three times as long as the files already there, so the duration tells whether the import or
    // an old file was read.
    test::writeSineWav(outsidePath("talk.wav"), 8000, 1, 1.5);

    const Recording imported = test::runTask(manager().importAudioFile(outsidePath("talk.wav")));

    EXPECT_EQ(imported.fileName, "talk 3.wav");
    EXPECT_NEAR(imported.duration, 1.5, 0.05);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), before) << "the existing recording was not replaced";
    // Checked without a refresh, so the import itself must have added the row, under the id that
    // it returned.
    EXPECT_TRUE(test::idsOf(manager().recordingSources()).contains(imported.id))
        << "the import's folder scan calls it the same, so the row stays the same";
    EXPECT_EQ(folderEntries().filter(".importing_"), QStringList()) << "no staging file stays";
}

// A file's name is easy to guess, and a recording's id picks its chat room.
TEST_F(RecordingManagerChangesTest, AnImportIsIdentifiedByAUuidThatOutlivesScansButNotItsDeletion)
{
    // The bytes are WAV under an .m4a name. The import accepts them, so name and content need not
    // agree.
    test::writeSineWav(outsidePath("Board meeting.m4a"), 8000, 1, 0.5);

    const Recording imported = test::runTask(manager().importAudioFile(outsidePath("Board meeting.m4a")));

    EXPECT_EQ(imported.fileName, "Board meeting.m4a") << "the file keeps its name";
    // fromString() gives a null UUID for text that is not one, such as an id taken from the file
    // name.
    EXPECT_FALSE(QUuid::fromString(imported.id).isNull()) << imported.id.toStdString();
    EXPECT_EQ(imported.id, imported.id.toUpper());
    // The id is kept beside the audio in a hidden file named .id_ plus the full file name, which
    // its owner alone can read and write.
    EXPECT_EQ(test::modeOf(folderPath(".id_Board meeting.m4a")), 0600);
    // Drops what the manager held in memory, so the id found by the next scan can only have come
    // from the disk.
    restart("alice");
    refresh();
    ASSERT_EQ(manager().recordings().size(), 1);
    EXPECT_EQ(manager().recordings().first().id, imported.id) << "a new start's scan";
    EXPECT_EQ(manager().recordings().first().fileName, "Board meeting.m4a");

    test::runTask(manager().deleteRecording(manager().recordingSources().first()));
    EXPECT_EQ(folderEntries(), QStringList()) << "the id file goes with the audio";
    // The same source is imported once more. Had the id file outlived the deletion, this import
    // could have taken up the old id, and with it the old recording's chat room.
    const Recording again = test::runTask(manager().importAudioFile(outsidePath("Board meeting.m4a")));
    EXPECT_EQ(again.fileName, "Board meeting.m4a");
    EXPECT_NE(again.id, imported.id) << "a new import of the same name is another recording";
}

TEST_F(RecordingManagerChangesTest, AFailedImportSaysWhyAndLeavesNothingBehind)
{
    // Three sources that fail for different reasons: the right extension with unreadable content,
    // a wrong extension, and a folder named like audio. The fourth, missing.wav, is deliberately
    // not created.
    writeBytes(outsidePath("notes.m4a"), "not audio at all");
    writeBytes(outsidePath("slides.pdf"), "%PDF-1.4");
    QDir().mkpath(outsidePath("folder.m4a"));

    // The reasons are fragments of the message, as the full text also holds the file's name, which
    // is checked separately.
    const struct
    {
        const char *path;
        const char *reason;
    } cases[] = {
        {"notes.m4a", "could not be imported"},
        {"slides.pdf", "is not an audio file (.m4a, .mp3, .wav), a video"},
        {"folder.m4a", "is not a file that can be imported"},
        {"missing.wav", "is not a file that can be imported"},
    };
    for (const auto &c : cases) {
        const AppError error = test::errorOf(manager().importAudioFile(outsidePath(c.path)));
        EXPECT_EQ(error.domain(), "RecordingManager") << c.path;
        EXPECT_TRUE(error.description().contains(c.reason)) << c.path << ": " << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QFileInfo(c.path).fileName())) << c.path;
    }
    // Looked at once after all four cases, so a leftover from any one of them would show here.
    EXPECT_EQ(folderEntries(), QStringList());
    EXPECT_TRUE(manager().recordings().isEmpty());
}

TEST_F(RecordingManagerChangesTest, AVideoIsImportedAsItsSoundInTheRecordingsFormat)
{
    // The tone has 48000 samples a second while the result must have 44100, so a sound track
    // copied over unchanged would not pass.
    test::writeSineWav(outsidePath("tone.wav"), 48000, 1, 1.0);
    // The generated blue picture has no end of its own. With -shortest the video stops when the
    // one second of tone does.
    const QStringList picture{"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=5", "-shortest"};
    // The .MOV row checks that the extension is matched whatever its case. WebM gets codecs of its
    // own because the format does not take MPEG-4 video or AAC sound.
    const struct
    {
        const char *video;
        QStringList codecs;
    } cases[] = {
        {"Lab demo.mp4", {"-c:v", "mpeg4", "-c:a", "aac"}},
        {"Lab demo.MOV", {"-c:v", "mpeg4", "-c:a", "aac"}},
        {"Lab demo.mkv", {"-c:v", "mpeg4", "-c:a", "aac"}},
        {"Lab demo.webm", {"-c:v", "libvpx", "-c:a", "libopus"}},
    };
    QStringList names;
    for (const auto &c : cases) {
        ASSERT_TRUE(test::convertWithFfmpeg(outsidePath("tone.wav"), outsidePath(c.video), picture + c.codecs))
            << c.video;
        const Recording imported = test::runTask(manager().importAudioFile(outsidePath(c.video)));
        names.append(imported.fileName);
        // The tolerance is wider than for a WAV because AAC is stored in whole frames. One of 1024
        // samples lasts about 23 ms at 44100 samples a second.
        EXPECT_NEAR(imported.duration, 1.0, 0.1) << c.video;
        const test::ProbedAudio sound = test::probeAudio(folderPath(imported.fileName));
        EXPECT_EQ(sound.codec, "aac") << c.video;
        EXPECT_EQ(sound.sampleRate, 44100) << c.video;
        EXPECT_EQ(test::modeOf(folderPath(imported.fileName)), 0600) << c.video;
    }
    // The four sources differ in extension alone and all become .m4a, so they compete for one
    // name, and the later ones are numbered from 2 in the order of import.
    EXPECT_EQ(names, (QStringList{"Lab demo.m4a", "Lab demo 2.m4a", "Lab demo 3.m4a", "Lab demo 4.m4a"}));
    EXPECT_EQ(folderEntries().filter(".importing_"), QStringList());
}

TEST_F(RecordingManagerChangesTest, AVideoWithoutSoundOrThatIsNoVideoIsRefusedAndLeavesNothing)
{
    test::writeSineWav(outsidePath("tone.wav"), 48000, 1, 1.0);
    ASSERT_TRUE(test::convertWithFfmpeg(
        outsidePath("tone.wav"), outsidePath("with sound.mp4"),
        {"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=5", "-shortest", "-c:v", "mpeg4", "-c:a", "aac"}));
    // Made from the video with sound by dropping the audio (-an) and copying the picture, so the
    // missing track is the one thing that can get it refused.
    ASSERT_TRUE(
        test::convertWithFfmpeg(outsidePath("with sound.mp4"), outsidePath("silent.mp4"), {"-an", "-c:v", "copy"}));
    writeBytes(outsidePath("broken.mkv"), "not a video");

    // A readable video without sound and a file that is no video get different messages, so the
    // user can tell which of the two it was.
    const AppError silent = test::errorOf(manager().importAudioFile(outsidePath("silent.mp4")));
    EXPECT_EQ(silent.description(), "“silent.mp4” has no sound: only a video with an audio track can be imported.");
    const AppError broken = test::errorOf(manager().importAudioFile(outsidePath("broken.mkv")));
    EXPECT_EQ(broken.description(), "“broken.mkv” could not be read as a video.");
    EXPECT_EQ(folderEntries(), QStringList());
    EXPECT_TRUE(manager().recordings().isEmpty());
}

TEST_F(RecordingManagerChangesTest, DeletingTakesTheFileItsCheckpointAndPhotosAndTheItemStaysGone)
{
    signInProfile("alice");
    // Files put here by hand have no id file, so their id is the name without the extension. This
    // is how the room's rec-a and the file rec-a.m4a come to be one recording.
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    test::writeSineWav(folderPath("rec-b.m4a"), 8000, 1, 0.5);
    writeBytes(folderPath(".checkpoint_rec-a.m4a"), "partial");
    test::runTask(manager().saveSessionPhotos({QImage(4, 4, QImage::Format_RGB32)}, "rec-a"));
    putRecordingRoom("alice", "roomA", "rec-a", 1'700'000'100, {{"fileName", "rec-a.m4a"}});
    refresh();
    ASSERT_TRUE(test::idsOf(manager().recordingSources()).contains("rec-a"));
    // A copy of the item, so it stays valid when the deletion changes the manager's list.
    const RecordingSource item =
        manager().recordingSources()[test::idsOf(manager().recordingSources()).indexOf("rec-a")];

    test::runTask(manager().deleteRecording(item));

    EXPECT_FALSE(QFile::exists(folderPath("rec-a.m4a")));
    EXPECT_FALSE(QFile::exists(folderPath(".checkpoint_rec-a.m4a")));
    EXPECT_FALSE(QFile::exists(manager().sessionPhotoPath("rec-a", 0)));
    EXPECT_TRUE(QFile::exists(folderPath("rec-b.m4a")));
    // Read before any refresh: the deletion takes the item out of the merged list itself and does
    // not leave that to the next scan.
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({"rec-b"})) << "gone at once";
    refresh();
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({"rec-b"}))
        << "its chat room does not bring it back as a cloud item";

    // A room without a local file, so it must appear as a cloud item. It also shows that the cloud
    // list has arrived after the restart. Without it, an empty list could just as well mean that
    // nothing was loaded yet.
    putRecordingRoom("alice", "roomC", "rec-c", 1'700'000'200, {{"fileName", "rec-c.m4a"}});
    restart("alice");
    ASSERT_TRUE(test::processEventsUntil([&] { return !manager().remoteRecordings().isEmpty(); }));
    EXPECT_EQ(idsOf(manager().remoteRecordings()), QStringList({"rec-c"}))
        << "the live listener of the new start leaves it out";
    refresh();
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({"rec-b", "rec-c"}))
        << "nor does a read after a restart, while the other rooms are still listed";
    EXPECT_TRUE(exists(StorePaths::chatRoom("roomA"))) << "the chat room itself stays";
}

// A file put in the folder under a deleted recording's name gets its id
// back: the deleted recording's room must not come with it.
TEST_F(RecordingManagerChangesTest, DeletingUnlinksTheRecordingFromTheRoomsTheUserMadeForIt)
{
    signInProfile("alice");
    test::writeSineWav(folderPath("Board meeting.m4a"), 8000, 1, 0.5);
    // Two rooms carry the same recording id: the user's own, and one of another user that is
    // shared with her. The deletion may change the first but not the second.
    putRecordingRoom("alice", "roomA", "Board meeting", 1'700'000'100,
                     {{"fileName", "Board meeting.m4a"}, {"summary", "Budget cuts."}});
    putRecordingRoom("bob", "roomB", "Board meeting", 1'700'000'200);
    shareRoom("bob", "roomB", {"alice"});
    refresh();
    ASSERT_EQ(test::idsOf(manager().recordingSources()), QStringList({"Board meeting"}));

    test::runTask(manager().deleteRecording(manager().recordingSources().first()));
    // The new file has the old name and no id file, so the scan gives it the deleted recording's
    // id, "Board meeting", again. That is the case in which a link left behind would attach the
    // old chat.
    test::writeSineWav(folderPath("Board meeting.m4a"), 8000, 1, 0.5);
    refresh();

    ASSERT_EQ(test::idsOf(manager().recordingSources()), QStringList({"Board meeting"}));
    // No room may be found for the id, which also rules out the other user's room, although it
    // still holds this id and is shared with alice.
    EXPECT_EQ(test::runTask(RecordingChatRooms::findRoom(services().store(), "alice", "Board meeting")), std::nullopt);
    const store::DocumentSnapshot room = read(StorePaths::chatRoom("roomA"));
    // The field is still in the document, with null as its value.
    EXPECT_TRUE(room.get("recordingId")->isNull());
    EXPECT_EQ(room.get("summary")->toString(), "Budget cuts.") << "the room and its chat stay";
    EXPECT_EQ(read(StorePaths::chatRoom("roomB")).get("recordingId")->toString(), "Board meeting")
        << "another user's room is left as it is";
}

// A deletion still writing when the services end (the app quits) stops
// with their store: it neither crashes nor goes on in a store of its own.
TEST_F(RecordingManagerChangesTest, ADeletionThatOutlivesItsServicesStopsWithTheirStore)
{
    signInProfile("alice");
    test::writeSineWav(folderPath("Board meeting.m4a"), 8000, 1, 0.5);
    putRecordingRoom("alice", "roomA", "Board meeting", 1'700'000'100, {{"fileName", "Board meeting.m4a"}});
    refresh();
    ASSERT_EQ(test::idsOf(manager().recordingSources()), QStringList({"Board meeting"}));

    auto deleting = manager().deleteRecording(manager().recordingSources().first());
    // The log line marks the point between the two halves of the deletion: the recording is gone,
    // and the unlinking of its room is still to come. Ending the services earlier or later would
    // not test the interruption.
    ASSERT_TRUE(test::processEventsUntil([&] { return logged("Deleted recording") == 1; }));
    endServices();
    // The task is still run to its end after its services are gone. It has to finish, not wait for
    // ever for a store that no longer answers.
    test::runTask(std::move(deleting));

    // This calls endServices() a second time, with the services already ended, before it makes new
    // ones to read the room with.
    restart("alice");
    // The id still being there shows that the deletion was cut off before its write and did not
    // catch up later.
    EXPECT_EQ(read(StorePaths::chatRoom("roomA")).get("recordingId")->toString(), "Board meeting")
        << "nothing is unlinked once the services are gone";
}

TEST_F(RecordingManagerChangesTest, ADeleteThatFailsThrowsAndKeepsEverything)
{
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    refresh();
    // Both bad records are copies of this listed one and keep its id, rec-a. A manager that
    // dropped the item by id before the file was gone would lose the real recording from the list.
    const RecordingSource listed = manager().recordingSources().first();
    // A folder under the recording's name cannot be unlinked like a file.
    Recording blocked = *listed.asLocal();
    blocked.fileName = "stuck.m4a";
    QDir().mkpath(folderPath("stuck.m4a"));
    Recording outside = *listed.asLocal();
    // Joined to the folder, this name points to a place outside it. It has to be refused with an
    // error that names it.
    outside.fileName = "../rec-a.m4a";

    for (const Recording &record : {blocked, outside}) {
        const AppError error = test::errorOf(manager().deleteRecording(RecordingSource::local(record)));
        EXPECT_TRUE(error.description().contains(record.fileName)) << error.description().toStdString();
        EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({"rec-a"})) << "nothing half-deleted leaves";
    }
    EXPECT_TRUE(QFile::exists(folderPath("rec-a.m4a")));
}

TEST_F(RecordingManagerChangesTest, FilingChangesOnlyTheGroupAndTermAndMergesAgain)
{
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    refresh();
    // Created after the refresh, so the scan's own signals are not counted.
    QSignalSpy merged(&manager(), &RecordingManager::recordingSourcesChanged);
    const Recording before = manager().recordings().first();

    manager().updateRecordingMetadata("rec-a", QString("task1"), QString("term1"));
    EXPECT_EQ(merged.count(), 1);
    EXPECT_EQ(manager().recordingSources().first().taskId(), "task1") << "the merged list follows";
    // The whole record is compared, not just the two fields, so a change to any field that its
    // comparison covers would fail the test.
    Recording expected = before;
    expected.taskId = "task1";
    expected.termId = "term1";
    EXPECT_EQ(manager().recordings().first(), expected);

    manager().updateRecordingMetadata("rec-a", std::nullopt, std::nullopt);
    EXPECT_EQ(manager().recordings().first(), before) << "absent values clear both fields";
    manager().updateRecordingMetadata("unknown", QString("task1"), std::nullopt);
    // The count goes to 1 with the filing and to 2 with the clearing, and the unknown id adds
    // nothing.
    EXPECT_EQ(merged.count(), 2) << "an unknown id changes nothing";
}

TEST_F(RecordingManagerChangesTest, AScanWhileRecordingDoesNotListTheUnfinishedFile)
{
    test::writeSineWav(folderPath("older.m4a"), 8000, 1, 0.5);
    manager().startRecording();
    ASSERT_TRUE(manager().isRecording());
    // A capture writes to its id plus .m4a, which is the name the scan has to skip.
    const QString inProgress = *manager().currentRecordingId() + ".m4a";
    // The scripted recorder need not write a file. One is put there if it is missing, as otherwise
    // the scan would have nothing to leave out and the test would pass for the wrong reason.
    if (!QFile::exists(folderPath(inProgress)))
        test::writeSineWav(folderPath(inProgress), 8000, 1, 0.5); // what the encoder wrote so far

    refresh();
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({"older"}));
    // Ends the capture, so that none is still running when the fixture is taken down.
    manager().discardRecording();
}

TEST_F(RecordingManagerChangesTest, AChatTitleReachesTheLocalRecordingAndTheMergedList)
{
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    refresh();
    QSignalSpy merged(&manager(), &RecordingManager::recordingSourcesChanged);

    manager().updateRecordingInfo("rec-a", std::nullopt, QString("Design review"));
    EXPECT_EQ(manager().recordingSources().first().chatTitle(), "Design review");
    // An empty QString is a value that is present, unlike std::nullopt, so this is a title that
    // was given but is empty. It must not wipe the one already set.
    manager().updateRecordingInfo("rec-a", std::nullopt, QString());
    manager().updateRecordingInfo("rec-a", std::nullopt, QString("Design review"));
    manager().updateRecordingInfo("other", QString("roomZ"), QString("Elsewhere"));
    EXPECT_EQ(manager().recordings().first().chatTitle, "Design review")
        << "an empty title is not usable, the same title and an unknown id change nothing";
    // Four updates and one signal. The empty title, the repeated one and the unknown id would each
    // add another if they led to a merge.
    EXPECT_EQ(merged.count(), 1);
}

// A recording without a chat room has no other place that keeps its title.
TEST_F(RecordingManagerChangesTest, ATitleOfARecordingWithoutAChatSurvivesARescanARestartAndGoesWithIt)
{
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    test::writeSineWav(folderPath("rec-b.m4a"), 8000, 1, 0.5);
    refresh();

    // No room is given, so the title has to be kept beside the audio, in .title_ plus the file
    // name.
    manager().updateRecordingInfo("rec-a", std::nullopt, QString("Design review"));
    refresh();
    EXPECT_EQ(manager().recordingSources()[test::idsOf(manager().recordingSources()).indexOf("rec-a")].chatTitle(),
              "Design review")
        << "a rescan";
    restart("alice");
    refresh();
    // The ids are read again after the restart, and items are looked up by id, so the test does
    // not depend on the order of the list.
    const QStringList ids = test::idsOf(manager().recordingSources());
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(manager().recordingSources()[ids.indexOf("rec-a")].chatTitle(), "Design review") << "a restart";
    // The neighbour without a title guards against a title file being applied to the wrong
    // recording.
    EXPECT_EQ(manager().recordingSources()[ids.indexOf("rec-b")].chatTitle(), std::nullopt);
    EXPECT_EQ(test::modeOf(folderPath(".title_rec-a.m4a")), 0600);

    test::runTask(manager().deleteRecording(manager().recordingSources()[ids.indexOf("rec-a")]));
    // Has the name of the deleted file, so a title file that outlived the deletion would be picked
    // up here.
    test::writeSineWav(folderPath("rec-a.m4a"), 8000, 1, 0.5);
    refresh();
    EXPECT_EQ(manager().recordingSources()[test::idsOf(manager().recordingSources()).indexOf("rec-a")].chatTitle(),
              std::nullopt)
        << "a later file of the same name does not inherit it";
}

namespace {

// The library item of the file `fileName`; a failure when none or several.
RecordingSource itemOfFile(const QList<RecordingSource> &items, const QString &fileName)
{
    QList<RecordingSource> found;
    for (const RecordingSource &item : items) {
        // The kind is tested first, so a cloud item that names the same file is not taken for the
        // file.
        if (item.kind() == RecordingSource::Kind::local && item.recordingInfo().fileName == fileName)
            found.append(item);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(found.size(), 1) << fileName.toStdString();
    // The empty recording lets the caller go on after the failure, as first() must not be called
    // on an empty list.
    return found.isEmpty() ? RecordingSource::local(Recording()) : found.first();
}

} // namespace

// Files that share a base name each are a recording of their own, with an id
// that stays the same at the next scan and start, and each can be deleted
// without the other.
TEST_F(RecordingManagerChangesTest, FilesSharingABaseNameAreEachARecordingOfTheirOwn)
{
    // The first of each pair is written first and sorts first by name, so it
    // is the older file also where the file system keeps no creation time.
    const struct
    {
        const char *first;
        const char *second;
    } cases[] = {
        {"talk.m4a", "talk.wav"},
        {"X.M4A", "X.m4a"},
        {"1700000000.5.m4a", "1700000000.5.wav"}, // the name a capture has
    };
    // The pairs share one folder, so each round has to leave it empty for the next. The X pair
    // needs a file system that tells upper and lower case apart. There X.M4A sorts first, since
    // capital letters come before small ones.
    for (const auto &c : cases) {
        const QString first = c.first;
        const QString second = c.second;
        test::writeSineWav(folderPath(first), 8000, 1, 0.5);
        test::writeSineWav(folderPath(second), 8000, 1, 0.5);
        refresh();
        ASSERT_EQ(manager().recordingSources().size(), 2) << c.first << " beside " << c.second;
        const QString firstId = itemOfFile(manager().recordingSources(), first).id();
        const QString secondId = itemOfFile(manager().recordingSources(), second).id();
        // completeBaseName() cuts at the last dot: 1700000000.5.m4a gives 1700000000.5, where
        // baseName() would give 1700000000.
        EXPECT_EQ(firstId, QFileInfo(first).completeBaseName()) << "the file that was there first keeps its id";
        EXPECT_NE(secondId, firstId);
        restart("alice");
        refresh();
        // The second file's id cannot be its base name, which the first one holds, so it has to be
        // found again after the restart rather than made anew.
        EXPECT_EQ(itemOfFile(manager().recordingSources(), second).id(), secondId) << "the same id after a restart";

        // The second goes first, while the first is still there. Taking the audio or side files of
        // the wrong one would show in the next check.
        test::runTask(manager().deleteRecording(itemOfFile(manager().recordingSources(), second)));
        refresh();
        EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({firstId})) << c.second << " deleted alone";
        test::runTask(manager().deleteRecording(manager().recordingSources().first()));
        EXPECT_EQ(folderEntries(), QStringList()) << c.first;
    }
}

// Names this app gives its own files in the folder (a checkpoint, an id file,
// anything hidden) are never taken over by an import.
TEST_F(RecordingManagerChangesTest, AnImportNamedLikeTheAppsOwnFilesIsListedUnderAVisibleName)
{
    test::writeSineWav(folderPath("talk.m4a"), 8000, 1, 0.5);
    refresh();
    // The leading dot is dropped to make the file visible. Nothing is left of ".m4a" then but the
    // extension, so a general name stands in.
    const struct
    {
        const char *source;
        const char *imported;
    } cases[] = {
        {".checkpoint_talk.m4a", "checkpoint_talk.m4a"},
        {".id_talk.m4a", "id_talk.m4a"},
        {".m4a", "Imported audio.m4a"},
    };
    for (const auto &c : cases) {
        // Three seconds against the half second of talk.m4a: if .checkpoint_talk.m4a were taken
        // for that recording's checkpoint, the duration checked at the end would give it away.
        test::writeSineWav(outsidePath(c.source), 8000, 1, 3.0);
        const Recording imported = test::runTask(manager().importAudioFile(outsidePath(c.source)));
        EXPECT_EQ(imported.fileName, c.imported);
        refresh();
        EXPECT_EQ(itemOfFile(manager().recordingSources(), c.imported).id(), imported.id) << c.source;
    }
    restart("alice");
    refresh();
    // The recording that was there first and the three imports.
    EXPECT_EQ(manager().recordingSources().size(), 4);
    EXPECT_NEAR(itemOfFile(manager().recordingSources(), "talk.m4a").recordingInfo().duration, 0.5, 0.05)
        << "no import stood in for the recording as its checkpoint";
}

TEST_F(RecordingManagerChangesTest, AnImportNeverTouchesAnotherImportsStagingFile)
{
    // What an import of the same name, still copying, has written so far.
    writeBytes(folderPath(".importing_talk.m4a"), "half of another import");
    test::writeSineWav(outsidePath("talk.m4a"), 8000, 1, 0.5);

    test::runTask(manager().importAudioFile(outsidePath("talk.m4a")));

    // The content is compared, not just the file's existence, as an import that wrote to the same
    // staging name could leave a file there with other bytes.
    QFile other(folderPath(".importing_talk.m4a"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "half of another import");
}

TEST_F(RecordingManagerChangesTest, TwoImportsOfOneNameAtOnceEachGetARecording)
{
    // Two folders, since one cannot hold two files of the same name.
    QDir().mkpath(outsidePath("a"));
    QDir().mkpath(outsidePath("b"));
    test::writeSineWav(outsidePath("a/talk.m4a"), 8000, 1, 0.5);
    test::writeSineWav(outsidePath("b/talk.m4a"), 8000, 1, 1.5);

    // Both imports are started before either result is asked for, so they choose their names while
    // the other is still under way.
    test::StartedTask<Recording> first(manager().importAudioFile(outsidePath("a/talk.m4a")));
    test::StartedTask<Recording> second(manager().importAudioFile(outsidePath("b/talk.m4a")));
    const Recording a = first.result();
    const Recording b = second.result();

    // Compared as a set, because either import may get the plain name.
    EXPECT_EQ(QSet<QString>({a.fileName, b.fileName}), QSet<QString>({"talk.m4a", "talk 2.m4a"}));
    EXPECT_NE(a.id, b.id);
    // The durations tie each returned name to its source: 0.5 seconds came from a/ and 1.5 from
    // b/. Imports that mixed up their files would have them swapped or equal.
    EXPECT_NEAR(AudioDecoder::fileDuration(folderPath(a.fileName)), 0.5, 0.05) << "each file is its own";
    EXPECT_NEAR(AudioDecoder::fileDuration(folderPath(b.fileName)), 1.5, 0.05);
    refresh();
    EXPECT_EQ(itemOfFile(manager().recordingSources(), a.fileName).id(), a.id);
    EXPECT_EQ(itemOfFile(manager().recordingSources(), b.fileName).id(), b.id);
    EXPECT_EQ(folderEntries().filter(".importing_"), QStringList());
}

// A room that names a file of this folder but belongs to another recording
// (one deleted elsewhere, another user's) never takes the file: the import
// under that name stays a recording of its own, and the room is no local
// recording.
TEST_F(RecordingManagerChangesTest, AnImportUnderAnOldNameIsNeverAttachedToTheOldRoom)
{
    signInProfile("alice");
    // The room's recording id is not the base name of the file it names, so the file name is the
    // one thing that could link the two. The next room is the same case for another user's
    // recording.
    putRecordingRoom("alice", "roomA", "1700000000.5", 1'700'000'100, {{"fileName", "talk.m4a"}});
    putRecordingRoom("bob", "roomB", "1700000000.7", 1'700'000'200, {{"fileName", "notes.m4a"}});
    shareRoom("bob", "roomB", {"alice"});
    test::writeSineWav(outsidePath("talk.m4a"), 8000, 1, 0.5);
    test::writeSineWav(outsidePath("notes.m4a"), 8000, 1, 0.5);

    const Recording talk = test::runTask(manager().importAudioFile(outsidePath("talk.m4a")));
    const Recording notes = test::runTask(manager().importAudioFile(outsidePath("notes.m4a")));
    refresh();

    const QList<RecordingSource> items = manager().recordingSources();
    EXPECT_EQ(itemOfFile(items, "talk.m4a").id(), talk.id);
    EXPECT_EQ(itemOfFile(items, "notes.m4a").id(), notes.id);
    // Both directions are checked: the imports carry no chat, and whatever else is listed, such as
    // an item made from a room, is not local.
    for (const RecordingSource &item : items) {
        if (item.id() == talk.id || item.id() == notes.id)
            EXPECT_EQ(item.asLocal()->chatId, std::nullopt) << item.description().toStdString();
        else
            EXPECT_NE(item.kind(), RecordingSource::Kind::local) << item.description().toStdString();
    }
}

// An import cut short by a crash or a kill leaves its staging file: the next
// start removes it, never one an import of this run is still writing.
TEST_F(RecordingManagerChangesTest, AStartRemovesWhatAnInterruptedImportLeft)
{
    // Both names have the form of a staging file, a UUID after .importing_, so the name alone does
    // not tell the abandoned one from the running one.
    const QString abandoned = folderPath(".importing_7D1E2F30-4A5B-4C6D-8E7F-8091A2B3C4D5.m4a");
    const QString running = folderPath(".importing_0F1E2F30-4A5B-4C6D-8E7F-8091A2B3C4D5.wav");
    writeBytes(abandoned, "half a file");
    writeBytes(running, "still copying");
    QFile old(abandoned);
    // setFileTime() needs an open file, and ReadWrite opens it without emptying it.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // An hour ago is before this run began, while the other file has just been written.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();

    // The manager was started in SetUp(), before these files existed, so it is this scan that has
    // to clear them away.
    refresh();

    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(running));
}

// A contact's room stays a cloud item when its file name is one of this
// folder's own recordings: deleting it takes none of that recording's files,
// only the photos attached to the contact's item.
TEST_F(RecordingManagerChangesTest, DeletingAContactsSharedRecordingLeavesOnesOwnFileOfTheSameName)
{
    signInProfile("alice");
    putRecordingRoom("bob", "roomB", "1700000000.7", 1'700'000'200, {{"fileName", "Lecture 1.m4a"}});
    shareRoom("bob", "roomB", {"alice"});
    test::writeSineWav(outsidePath("Lecture 1.m4a"), 8000, 1, 0.5);
    const Recording own = test::runTask(manager().importAudioFile(outsidePath("Lecture 1.m4a")));
    // The title, and the photos on the next line, give the user's own recording everything that a
    // deletion by file name could wrongly take along.
    manager().updateRecordingInfo(own.id, std::nullopt, QString("My notes"));
    test::runTask(manager().saveSessionPhotos({QImage(4, 4, QImage::Format_RGB32)}, own.id));
    refresh();
    const QList<RecordingSource> items = manager().recordingSources();
    const QStringList ids = test::idsOf(items);
    ASSERT_TRUE(ids.contains("1700000000.7") && ids.contains(own.id)) << ids.join(' ').toStdString();
    const RecordingSource contacts = items[ids.indexOf("1700000000.7")];
    ASSERT_EQ(contacts.kind(), RecordingSource::Kind::remote);
    // Taken before the contact's photos are saved, so after the deletion the folder must look
    // exactly as it did without them.
    const QStringList filesBefore = folderEntries();
    // The photos belong to the item's id, not to the file name, so the two recordings have
    // separate ones although their files are called the same.
    test::runTask(manager().saveSessionPhotos({QImage(4, 4, QImage::Format_RGB32)}, contacts.id()));
    ASSERT_TRUE(QFile::exists(manager().sessionPhotoPath(contacts.id(), 0)));

    test::runTask(manager().deleteRecording(contacts));

    // Joined to one text so that a failure prints both lists in full.
    EXPECT_EQ(folderEntries().join(" | "), filesBefore.join(" | ")) << "the audio, its id and its title file stay";
    EXPECT_FALSE(QFile::exists(manager().sessionPhotoPath(contacts.id(), 0))) << "the item's own photos go";
    EXPECT_NEAR(AudioDecoder::fileDuration(folderPath("Lecture 1.m4a")), 0.5, 0.05);
    EXPECT_TRUE(QFile::exists(manager().sessionPhotoPath(own.id, 0)));
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({own.id})) << "only the contact's item leaves";
    refresh();
    EXPECT_EQ(test::idsOf(manager().recordingSources()), QStringList({own.id}));
    EXPECT_EQ(manager().recordingSources().first().chatTitle(), "My notes");
}

// File names up to the file system's limit import, take a title, scan and
// delete like any other: what the app keeps beside them is named to fit.
TEST_F(RecordingManagerChangesTest, NamesUpToTheFileSystemsLimitImportTakeATitleAndDelete)
{
    const QString accented = QString(125, QChar(0xE9)) + QStringLiteral(".wav"); // 254 bytes in UTF-8
    // The limit is 255 bytes for one name, and .id_ adds 4 to it: 251 + 4 = 255 still fits, 252 +
    // 4 = 256 does not. The rows lie on both sides of such edges.
    const struct
    {
        QString name;
        const char *what;
    } cases[] = {
        {QString(239, 'a') + ".wav", "243 bytes: every side file fits"},
        {QString(240, 'b') + ".wav", "244 bytes: the title's temporary name does not"},
        {QString(247, 'c') + ".wav", "251 bytes"},
        {QString(248, 'd') + ".wav", "252 bytes: the id file does not"},
        {QString(251, 'e') + ".wav", "255 bytes, the limit"},
        {accented, "254 bytes of two-byte characters"},
    };
    for (const auto &c : cases) {
        test::writeSineWav(outsidePath(c.name), 8000, 1, 0.5);
        const Recording first = test::runTask(manager().importAudioFile(outsidePath(c.name)));
        const Recording second = test::runTask(manager().importAudioFile(outsidePath(c.name)));
        EXPECT_EQ(first.fileName, c.name) << c.what;
        // Just the ending is checked, as the front may have to be shortened: 251 letters and "
        // 2.wav" would be 257 bytes.
        EXPECT_TRUE(second.fileName.endsWith(" 2.wav")) << c.what << ": " << second.fileName.toStdString();
        manager().updateRecordingInfo(first.id, std::nullopt, QString("Kept title"));
        refresh();
        const QList<RecordingSource> items = manager().recordingSources();
        ASSERT_EQ(items.size(), 2) << c.what;
        // Found by the full file name, so the audio must have kept it even where the names of its
        // side files had to differ.
        const RecordingSource listed = itemOfFile(items, c.name);
        EXPECT_EQ(listed.id(), first.id) << c.what << ": the id is read back";
        EXPECT_EQ(listed.chatTitle(), "Kept title") << c.what << ": the title is kept";
        EXPECT_EQ(itemOfFile(items, second.fileName).id(), second.id) << c.what;

        // The loop runs over a copy of the list, so the deletions do not change what it walks
        // through.
        for (const RecordingSource &item : items)
            test::runTask(manager().deleteRecording(item));
        EXPECT_EQ(folderEntries(), QStringList()) << c.what << ": the side files go with the audio";
    }
}

namespace {

// The failure a started import ends with (a test failure when it succeeds).
AppError importFailure(test::StartedTask<Recording> &importing)
{
    try {
        importing.result();
        // Reached when result() does not throw. An exception of another type is not caught here
        // and fails the test by itself.
        ADD_FAILURE() << "the import did not fail";
    } catch (const AppError &error) {
        return error;
    }
    return AppError(QString(), 0, QString());
}

// A WAV file of `bytes` of silence, sparse: it takes no room on the disk,
// while a copy of it writes them all.
void writeSparseWav(const QString &path, quint32 bytes)
{
    // The four dots hold the place of the RIFF size, which is filled in below once the header's
    // length is known.
    QByteArray header("RIFF....WAVEfmt ", 16);
    // WAV numbers have their lowest byte first: 32000 is 0x7D00 and is written as 00 7D 00 00.
    const auto append32 = [&header](quint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            header.append(char((value >> shift) & 0xff));
    };
    const auto append16 = [&header](quint16 value) {
        header.append(char(value & 0xff));
        header.append(char(value >> 8));
    };
    // The length of the format block: the six values that follow take 2 + 2 + 4 + 4 + 2 + 2 = 16
    // bytes.
    append32(16);
    append16(1);     // PCM
    append16(1);     // mono
    append32(16000); // samples a second
    append32(32000); // bytes a second
    // Bytes for one sample of all channels, then bits in a sample. They have to agree with the
    // rate above: 16000 samples of 2 bytes are 32000 bytes a second.
    append16(2);
    append16(16);
    header.append("data", 4);
    append32(bytes);
    // The RIFF size leaves out its own first 8 bytes. The header is 44 bytes long here, so this is
    // 36 + bytes, which for 2 GiB makes 2147483684 and still fits into 32 bits.
    const quint32 riffSize = quint32(header.size()) - 8 + bytes;
    for (int byte = 0; byte < 4; ++byte)
        header[4 + byte] = char((riffSize >> (8 * byte)) & 0xff);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(header), header.size());
    // Growing the file fills it with zeros, which are silence in 16-bit PCM. The sum is made in 64
    // bits, so it cannot wrap for a large size.
    ASSERT_TRUE(file.resize(header.size() + qint64(bytes)));
}

} // namespace

// An audio import has its line and Cancel, like a document's, and the
// program's end stops it: stopped in the middle of its copy it leaves
// nothing behind, neither a file nor a line, and the end's wait for the
// thread pool is short. (The 2 GiB of silence would otherwise be copied
// whole and imported.)
TEST_F(RecordingManagerChangesTest, AnImportStoppedMidCopyByCancelOrTheProgramsEndLeavesNothing)
{
    // 2u << 30 is 2147483648. The u is needed because the value does not fit into a signed 32-bit
    // int. At 32000 bytes a second this is more than 18 hours of sound.
    writeSparseWav(outsidePath("Long lecture.wav"), 2u << 30);
    // Both rounds use the same manager, so the second also shows that a cancelled import does not
    // stand in the way of a new one.
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program's end" : "Cancel");
        test::StartedTask<Recording> importing(manager().importAudioFile(outsidePath("Long lecture.wav")));
        EXPECT_EQ(manager().imports().progressLines(), QStringList{"Copying “Long lecture.wav”…"});
        // The staging file shows that the copy has begun. Stopping before that would test an
        // import that had not written anything yet.
        ASSERT_TRUE(test::processEventsUntil([&] { return !folderEntries().filter(".importing_").isEmpty(); }));

        if (programEnds)
            manager().imports().stopAll();
        else
            manager().imports().cancel(manager().imports().importsUnderWay().value(0));
        // Five seconds are enough only if the copy notices the stop while it runs.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));

        const AppError error = importFailure(importing);
        EXPECT_EQ(error.description(), "“Long lecture.wav”: The import was cancelled.");
        EXPECT_EQ(error.code(), DocumentTextReader::cancelled);
        EXPECT_EQ(folderEntries(), QStringList());
        EXPECT_TRUE(manager().imports().progressLines().isEmpty());
        EXPECT_TRUE(manager().recordings().isEmpty());
    }
}

// A video's sound is taken by an encoding, which Cancel stops as well. The
// pool's threads are held so that the encoding is still to come when it is
// cancelled.
TEST_F(RecordingManagerChangesTest, CancellingAVideosImportStopsTheEncodingAndLeavesNothing)
{
    test::writeSineWav(outsidePath("tone.wav"), 48000, 1, 1.0);
    ASSERT_TRUE(test::convertWithFfmpeg(
        outsidePath("tone.wav"), outsidePath("Lab demo.mp4"),
        {"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=5", "-shortest", "-c:v", "mpeg4", "-c:a", "aac"}));
    // Starts without permits, so each job put into the pool below blocks in acquire(). With as
    // many jobs as the pool has threads, no thread is left for the encoding.
    QSemaphore held;
    QThreadPool &pool = *QThreadPool::globalInstance();
    for (int thread = 0; thread < pool.maxThreadCount(); ++thread)
        pool.start([&held] { held.acquire(); });
    test::StartedTask<Recording> importing(manager().importAudioFile(outsidePath("Lab demo.mp4")));
    // The line is there although no pool thread is free, so it is shown when the import starts and
    // not when the encoding does.
    EXPECT_EQ(manager().imports().progressLines(), QStringList{"Taking the sound of “Lab demo.mp4”…"});

    manager().imports().cancel(manager().imports().importsUnderWay().value(0));
    // One permit for each blocked job. This has to come before the result is awaited, as work
    // queued behind those jobs could not run otherwise and the wait might not end.
    held.release(pool.maxThreadCount());

    EXPECT_EQ(importFailure(importing).description(), "“Lab demo.mp4”: The import was cancelled.");
    EXPECT_EQ(folderEntries(), QStringList());
    EXPECT_TRUE(manager().imports().progressLines().isEmpty());
}
