// The library list built from local and cloud records: which item stands for
// each recording id, what it holds, and the order.

#include "services/LibraryMerge.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Builds times in UTC on whole seconds, so they equal a createdAt that merge() derives from a
// cloud timestamp of the same second with zero nanoseconds.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Leaves chatId, chatTitle, taskId and termId unset, so a merged item that has them must have
// taken them from the cloud record. The lesson title, tags and notes are filled in so that a test
// can notice when a merge drops them.
Recording local(const QString &id, const QString &fileName, qint64 created)
{
    Recording recording;
    recording.id = id;
    recording.fileName = fileName;
    recording.createdAt = at(created);
    recording.duration = 12.5;
    recording.fileSize = 4096;
    recording.transcription = QStringLiteral("local words");
    recording.lessonTitle = QStringLiteral("lesson");
    recording.tags = {QStringLiteral("tag")};
    recording.notes = QStringLiteral("notes");
    return recording;
}

// The chat id is derived from the recording id, so "1" gives "chat-1" and a test can tell which
// room an item was joined with. The duration of 60 differs from the 12.5 of local(), which shows
// whose length was kept. Passing std::nullopt as the title makes a room without one.
RemoteRecording cloud(const QString &id, const QString &fileName, qint64 created,
                      std::optional<QString> title = QStringLiteral("Room title"))
{
    RemoteRecording recording;
    recording.id = id;
    recording.chatId = QStringLiteral("chat-") + id;
    recording.fileName = fileName;
    recording.chatTitle = std::move(title);
    recording.duration = 60;
    recording.timestamp = store::Timestamp(created, 0);
    recording.summary = QStringLiteral("summary");
    recording.taskId = QStringLiteral("task");
    recording.termId = QStringLiteral("term");
    return recording;
}

// "local a.m4a" or "remote b.m4a" per item, in list order.
QStringList shape(const QList<RecordingSource> &items)
{
    QStringList parts;
    for (const RecordingSource &item : items)
        parts.append(
            (item.kind() == RecordingSource::Kind::local ? QStringLiteral("local ") : QStringLiteral("remote "))
            + item.recordingInfo().fileName);
    return parts;
}

// The present set stands in for the folder listing: merge() gets the file names as an argument, so
// these cases need no files on disk.
struct MergeCase
{
    const char *name;
    QList<Recording> local;
    QList<RemoteRecording> remote;
    QSet<QString> present;
    QStringList expected;
};

} // namespace

TEST(LibraryMergeTest, OneItemPerIdPreferringTheFileInTheFolderNewestFirst)
{
    // A file in the folder decides the kind, and a record's own name is tried before the cloud's.
    // For id 5 the folder holds b.m4a but not a.m4a, so the item is local under the cloud name.
    // With no file present, a known room wins over the local record, and without a room the first
    // local record stands. In the last case the order is 300, 200, 100: "new" sorts by its local
    // time of 300, not by its room's 10.
    const QList<MergeCase> cases = {
        {"nothing", {}, {}, {}, {}},
        {"local file with its room", {local("1", "1.m4a", 100)}, {cloud("1", "1.m4a", 50)}, {"1.m4a"}, {"local 1.m4a"}},
        {"cloud file in the folder", {}, {cloud("2", "2.m4a", 50)}, {"2.m4a"}, {"local 2.m4a"}},
        {"cloud file elsewhere", {}, {cloud("2", "2.m4a", 50)}, {}, {"remote 2.m4a"}},
        {"local file gone, room known", {local("3", "3.m4a", 100)}, {cloud("3", "3.m4a", 50)}, {}, {"remote 3.m4a"}},
        {"local file gone, no room", {local("4", "4.m4a", 100)}, {}, {}, {"local 4.m4a"}},
        {"only the cloud name is present",
         {local("5", "a.m4a", 100)},
         {cloud("5", "b.m4a", 50)},
         {"b.m4a"},
         {"local b.m4a"}},
        {"two local records of one id, the second present",
         {local("6", "x.m4a", 100), local("6", "y.wav", 90)},
         {},
         {"y.wav"},
         {"local y.wav"}},
        {"two local records of one id, none present",
         {local("6", "x.m4a", 100), local("6", "y.wav", 90)},
         {},
         {},
         {"local x.m4a"}},
        {"a cloud id that is no plain name stays in the cloud",
         {},
         {cloud("../photos", "7.m4a", 50)},
         {"7.m4a"},
         {"remote 7.m4a"}},
        {"a room naming a file that is another recording stays in the cloud",
         {local("NEW-UUID", "talk.m4a", 100)},
         {cloud("old", "talk.m4a", 50)},
         {"talk.m4a"},
         {"local talk.m4a", "remote talk.m4a"}},
        {"newest first across kinds",
         {local("old", "old.m4a", 100), local("new", "new.m4a", 300)},
         {cloud("mid", "mid.m4a", 200), cloud("new", "new.m4a", 10)},
         {"old.m4a", "new.m4a"},
         {"local new.m4a", "remote mid.m4a", "local old.m4a"}},
    };
    for (const MergeCase &c : cases)
        EXPECT_EQ(shape(LibraryMerge::merge(c.local, c.remote, c.present)), c.expected) << c.name;
}

TEST(LibraryMergeTest, ALocalItemTakesItsRoomsChatGroupAndTermButKeepsItsOwnFile)
{
    // The times (100 against 50), lengths (12.5 against 60) and file names all differ from the
    // cloud record's, so a value taken from the wrong side shows in the comparison.
    const Recording mine = local("1", "1.m4a", 100);
    const QList<RecordingSource> items = LibraryMerge::merge({mine}, {cloud("1", "other.m4a", 50)}, {"1.m4a"});
    // These two checks must stop the test, because the comparison below indexes the list and
    // dereferences the pointer.
    ASSERT_EQ(items.size(), 1);
    ASSERT_NE(items[0].asLocal(), nullptr);
    // Starts from a blank Recording instead of a copy of mine, so the fields not set here are
    // expected to be unset in the merged item as well.
    Recording expected;
    expected.id = "1";
    expected.chatId = "chat-1";
    expected.fileName = "1.m4a";
    expected.chatTitle = "Room title";
    expected.createdAt = mine.createdAt;
    expected.duration = mine.duration;
    expected.fileSize = mine.fileSize;
    expected.transcription = mine.transcription;
    expected.taskId = "task";
    expected.termId = "term";
    EXPECT_EQ(*items[0].asLocal(), expected) << "lesson title, tags and notes are not carried";
}

TEST(LibraryMergeTest, ACloudRecordWhoseFileIsHereBecomesALocalRecordingOfItsRoom)
{
    // Runs once with a titled room and once with an untitled one. The untitled room must still
    // give a usable title, and the expected fallback is the file name.
    for (const std::optional<QString> &title : {std::optional<QString>("Room title"), std::optional<QString>()}) {
        const QList<RecordingSource> items =
            LibraryMerge::merge({}, {cloud("2", "2.m4a", 1'700'000'000, title)}, {"2.m4a"});
        ASSERT_EQ(items.size(), 1);
        const Recording *recording = items[0].asLocal();
        ASSERT_NE(recording, nullptr);
        EXPECT_EQ(recording->chatTitle, title.value_or("2.m4a"));
        // The recording date comes from the cloud timestamp, since there is no local record to
        // supply one.
        EXPECT_EQ(recording->createdAt, at(1'700'000'000));
        // The cloud fixture carries no size, so the new local recording reports 0 although its
        // file counts as present.
        EXPECT_EQ(recording->fileSize, 0);
        EXPECT_EQ(recording->duration, 60);
        EXPECT_EQ(recording->chatId, "chat-2");
        EXPECT_EQ(recording->taskId, "task");
        EXPECT_FALSE(recording->notes || recording->lessonTitle);
    }
}
