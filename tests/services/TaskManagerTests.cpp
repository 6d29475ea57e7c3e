// The group and term store against the real store with the application's
// access rules: its live lists and their order, every commit it makes entry
// by entry, and one store per account's session.

#include "ChatRoomTest.h"

#include "models/StorePaths.h"
#include "platform/store/StoreError.h"
#include "services/AccountSession.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "services/UserService.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>

using namespace quorvel;
using store::Map;
using store::Value;
using namespace std::chrono_literals;

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// Leaves id and userId unset for the caller to fill in. The dates are fixed and in the past, so a
// write that replaced one of them with the current time would show up when the stored fields are
// compared.
JobTask makeGroup(const QString &name)
{
    JobTask group;
    group.name = name;
    group.code = QStringLiteral("PHY-") + name;
    group.instructor = QStringLiteral("Dr. Okafor");
    ClassSchedule monday;
    monday.dayOfWeek = 2;
    monday.startTime = at(1'700'000'000);
    // 5,400 seconds after the start, a class of 90 minutes.
    monday.endTime = at(1'700'005'400);
    monday.location = QStringLiteral("Hall B");
    group.schedule = {monday};
    group.color = QStringLiteral("#3366FF");
    group.createdAt = at(1'699'000'000);
    group.updatedAt = at(1'699'500'000);
    return group;
}

QStringList namesOf(const QList<JobTask> &tasks)
{
    QStringList names;
    for (const JobTask &task : tasks)
        names.append(task.name);
    return names;
}

// A term without an id yields an empty string instead of being skipped, so the result has one
// entry for each term and a missing id shows up in the comparison.
QStringList idsOf(const QList<Term> &terms)
{
    QStringList ids;
    for (const Term &term : terms)
        ids.append(term.id.value_or(QString()));
    return ids;
}

QStringList stringsOf(const Map &data, const QString &key)
{
    QStringList strings;
    for (const Value &element : data.at(key).toArray())
        strings.append(element.toString());
    return strings;
}

// Rules under which nothing can be read, for good: the listener gives up.
class UnreadableStoreRules : public store::AccessRules
{
public:
    bool canRead(const store::DocumentPath &, const Map *, const std::optional<QString> &,
                 const store::DocumentLookup &) const override
    {
        // Throws instead of returning false, so the failure carries a text of its own that a test
        // can look for in the log. Writing stays allowed.
        throw store::StoreError::invalidArgument(QStringLiteral("unreadable"));
    }
    bool canWrite(const store::DocumentPath &, const Map *, const Map *, const std::optional<QString> &,
                  const store::DocumentLookup &) const override
    {
        return true;
    }
};

} // namespace

// The helpers write groups and terms as the account that owns them, so the access rules apply to
// the set-up too, and read the documents back to compare them with what the manager did. Commits
// count only from recordCommits() on, which tests therefore call after their set-up writes.
class TaskManagerTest : public test::ChatRoomTest
{
protected:
    // The signed-in account's, as its session holds it.
    TaskManager &manager()
    {
        // Looked up afresh on each call, because a change of account replaces the session and its
        // manager. A test must have signed in a profile before it calls this.
        AccountSession *session = services().sessions().session();
        EXPECT_NE(session, nullptr);
        return *session->taskManager();
    }

    // Writes as the given account, whichever one is signed in, and returns the group with its id
    // and owner filled in, ready to be passed to updateTask or deleteTask.
    JobTask putGroup(const QString &uid, const QString &id, const QString &name)
    {
        JobTask group = makeGroup(name);
        group.id = id;
        group.userId = uid;
        as(uid, [&] { put(StorePaths::task(uid, id), group.encode()); });
        return group;
    }

    // The start is the value the list of terms is sorted by, so tests choose it to fix a term's
    // position. The end follows 10,000,000 seconds later, about 116 days.
    void putTerm(const QString &uid, const QString &id, qint64 start, const QStringList &taskIds)
    {
        Term term;
        term.userId = uid;
        term.name = QStringLiteral("Term ") + id;
        term.startDate = at(start);
        term.endDate = at(start + 10'000'000);
        term.taskIds = taskIds;
        term.createdAt = term.updatedAt = at(1'600'000'000);
        as(uid, [&] { put(StorePaths::term(uid, id), term.encode()); });
    }

    // A missing document and one without fields both give an empty map. Where the difference
    // matters, use exists().
    Map stored(const QString &path)
    {
        const store::DocumentSnapshot snapshot = read(path);
        return snapshot.exists() ? snapshot.data() : Map();
    }

    // Waits for both sizes in one condition, so it doesn't matter which list fills first. It sees
    // sizes only: a change that leaves the counts alone, such as an edited group, needs a
    // condition of its own.
    bool listsReach(qsizetype taskCount, qsizetype termCount)
    {
        return test::processEventsUntil(
            [&] { return manager().tasks().size() == taskCount && manager().terms().size() == termCount; });
    }

    // A recording in the local list, as the folder scan finds it.
    Recording listedRecording(const QString &id)
    {
        // The file stays empty, since the scan only has to find it and take the id from its name.
        // The expected size of 1 means that this helper suits a test with a single recording.
        RecordingManager &recordings = services().recordings();
        QDir().mkpath(recordings.recordingsFolder());
        QFile file(recordings.recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".m4a"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        test::runTask(recordings.refreshRecordings(false, true));
        EXPECT_EQ(recordings.recordings().size(), 1);
        return recordings.recordings().value(0);
    }
};

TEST_F(TaskManagerTest, TheListsFollowTheStoreSortedByNameAndByLatestStart)
{
    signInProfile(QStringLiteral("u1"));
    // Capitals before small letters; "é" written decomposed sorts as the one
    // character it is (after "f"); a character beyond the basic plane sorts by
    // its code point (after U+FF21), not by its UTF-16 surrogates.
    putGroup("u1", "g1", "apple");
    putGroup("u1", "g2", "Zoo");
    putGroup("u1", "g3", QStringLiteral("e\u0301clair"));
    putGroup("u1", "g4", "fig");
    putGroup("u1", "g5", QStringLiteral("\U0001F600 party"));
    putGroup("u1", "g6", QStringLiteral("\uFF21 wide"));
    as("u1", [&] { put(StorePaths::task("u1", "broken"), Map{{"name", 42}}); });
    putGroup("u2", "theirs", "Another user's");
    putTerm("u1", "t1", 1'600'000'000, {});
    putTerm("u1", "t2", 1'700'000'000, {"g1"});
    putTerm("u1", "t3", 1'650'000'000, {});
    as("u1", [&] { put(StorePaths::term("u1", "broken"), Map{{"name", "no dates"}}); });

    QSignalSpy tasksChanged(&manager(), &TaskManager::tasksChanged);
    // Seven groups and four terms are stored under u1, but the "broken" one of each kind does not
    // decode and is left out without holding up the rest. The group of u2 is not counted either.
    ASSERT_TRUE(listsReach(6, 3));
    EXPECT_EQ(namesOf(manager().tasks()),
              QStringList({"Zoo", "apple", "fig", QStringLiteral("e\u0301clair"), QStringLiteral("\uFF21 wide"),
                           QStringLiteral("\U0001F600 party")}));
    EXPECT_EQ(manager().tasks().value(0).id, "g2");
    // The starts are 1,700,000,000 for t2, 1,650,000,000 for t3 and 1,600,000,000 for t1, so the
    // latest comes first.
    EXPECT_EQ(idsOf(manager().terms()), QStringList({"t2", "t3", "t1"}));
    // Six groups but one signal: the list is published as a whole, not group by group.
    EXPECT_EQ(tasksChanged.count(), 1);

    test::runTask(manager().addTask(makeGroup("Banana")));
    ASSERT_TRUE(listsReach(7, 3));
    // The new group is sorted into place, not appended: "B" comes before "Z" and before the small
    // letters.
    EXPECT_EQ(manager().tasks().value(0).name, "Banana");
    EXPECT_EQ(tasksChanged.count(), 2);
}

TEST_F(TaskManagerTest, EachAccountsSessionListsOnlyThatAccountsGroups)
{
    putGroup("u1", "g1", "Physics");
    putTerm("u1", "t1", 1'700'000'000, {"g1"});
    putGroup("u2", "g2", "Their group");
    User withoutUid;
    withoutUid.fullName = "Nobody";
    // A user without a uid has no account to list groups for, so no session is opened even though
    // a current user is set.
    services().users().setCurrentUser(withoutUid);
    EXPECT_EQ(services().sessions().session(), nullptr);

    signInProfile("u1");
    ASSERT_TRUE(listsReach(1, 1));
    QPointer<TaskManager> first = &manager();
    signInProfile("u2");
    // The first manager is destroyed along with its session, so code that keeps a pointer to it
    // across a change of account must guard that pointer, as QPointer does here.
    EXPECT_TRUE(first.isNull());
    // Waits for the name and not the count, because each account has exactly one group and the
    // size alone could not tell the two lists apart.
    ASSERT_TRUE(test::processEventsUntil([&] { return namesOf(manager().tasks()) == QStringList{"Their group"}; }));
    EXPECT_TRUE(manager().terms().isEmpty());
    signOutProfile();
    EXPECT_EQ(services().sessions().session(), nullptr);
}

TEST_F(TaskManagerTest, AddingStoresTheWholeGroupUnderANewIdAndSavingOverwritesIt)
{
    signInProfile("u1");
    manager();
    recordCommits();
    JobTask group = makeGroup("Physics");
    // Both values are wrong on purpose: addTask has to replace the id with a new one and the owner
    // with the signed-in account.
    group.id = "chosen-by-caller";
    group.userId = "u2";
    test::runTask(manager().addTask(group));

    ASSERT_EQ(commits.size(), 1u);
    ASSERT_EQ(commits[0].size(), 1u);
    // The new id is not known beforehand, so it is read from the path of the commit.
    const QString id = commits[0][0].path().documentId();
    EXPECT_EQ(describe(commits[0]), QStringList{"set users/u1/tasks/" + id});
    EXPECT_EQ(id.size(), 20);
    JobTask expected = group;
    expected.userId = "u1";
    EXPECT_TRUE(test::sameFields(stored(StorePaths::task("u1", id)), expected.encode()));

    ASSERT_TRUE(listsReach(1, 0));
    // The edit starts from the listed copy because it carries the new id and the right owner.
    // Without these updateTask would write nothing.
    JobTask listed = manager().tasks().value(0);
    EXPECT_EQ(listed.id, id);
    ClassSchedule friday;
    friday.dayOfWeek = 6;
    friday.startTime = at(1'700'100'000);
    friday.endTime = at(1'700'103'600);
    friday.location = "Lab 2";
    listed.schedule.append(friday);
    test::runTask(manager().updateTask(listed));
    ASSERT_EQ(commits.size(), 2u);
    // A "set" and not an "update": saving replaces the whole document, so a caller must pass the
    // complete group and not just the changed fields.
    EXPECT_EQ(describe(commits[1]), QStringList{"set users/u1/tasks/" + id});
    // Written as given: the caller's updatedAt stays.
    EXPECT_TRUE(test::sameFields(stored(StorePaths::task("u1", id)), listed.encode()));
    // The number of groups stays at one, so the wait looks at the schedule, which grows from one
    // entry to two.
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().tasks().value(0).schedule.size() == 2; }));
}

TEST_F(TaskManagerTest, AGroupWriteTheStoreRefusesFailsInsteadOfVanishing)
{
    signInProfile("u1");
    const JobTask owned = putGroup("u1", "g1", "Physics");
    actAs("u2"); // the store no longer lets this session write u1's groups
    // The profile is still u1's, so the manager still aims at u1's path. The refusal therefore
    // comes from the access rules and has to reach the caller as an error.
    EXPECT_EQ(test::errorOf(manager().addTask(makeGroup("New"))).code(), store::StoreError::PermissionDenied);
    EXPECT_EQ(test::errorOf(manager().updateTask(owned)).code(), store::StoreError::PermissionDenied);
}

TEST_F(TaskManagerTest, GroupsWithoutIdOrOfAnotherUserAreNeitherSavedNorDeleted)
{
    signInProfile("u1");
    const JobTask physics = putGroup("u1", "g1", "Physics");
    putTerm("u1", "t1", 1'700'000'000, {"g1"});
    JobTask noOwner = physics;
    noOwner.userId.reset();
    JobTask otherOwner = physics;
    otherOwner.userId = "u2";
    JobTask noId = physics;
    noId.id.reset();
    // Each copy differs from the stored group in one field only, so a failure points at the check
    // for that field.
    const std::vector<std::pair<const char *, JobTask>> groups{
        {"no owner", noOwner}, {"other owner", otherOwner}, {"no id", noId}};
    recordCommits();
    for (const auto &[name, group] : groups) {
        SCOPED_TRACE(name);
        JobTask renamed = group;
        // The new name makes a wrongly accepted write visible in the stored document as well as in
        // the list of commits.
        renamed.name = "Renamed";
        EXPECT_NO_THROW(test::runTask(manager().updateTask(renamed)));
        EXPECT_NO_THROW(test::runTask(manager().deleteTask(group)));
    }
    // Three groups with two calls each, and none of the six may commit. Such a group is skipped
    // silently, unlike a write that the store refuses, which throws.
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(stored(StorePaths::task("u1", "g1")).at("name").toString(), "Physics");
    EXPECT_EQ(stringsOf(stored(StorePaths::term("u1", "t1")), "taskIds"), QStringList{"g1"});
}

TEST_F(TaskManagerTest, DeletingAGroupTakesItsIdOutOfEveryTermInTheSameCommit)
{
    signInProfile("u1");
    const JobTask physics = putGroup("u1", "g1", "Physics");
    putGroup("u1", "g2", "Chemistry");
    const JobTask history = putGroup("u1", "g3", "History");
    putTerm("u1", "tA", 1'700'000'000, {"g1", "g2"});
    putTerm("u1", "tB", 1'690'000'000, {"g1"});
    putTerm("u1", "tC", 1'680'000'000, {"g2"});
    ASSERT_TRUE(listsReach(3, 3));
    recordCommits();

    test::runTask(manager().deleteTask(physics));
    ASSERT_EQ(commits.size(), 1u);
    // g1 is listed in tA and tB but not in tC, so the commit has three entries and leaves tC
    // alone. Sharing one commit means that no reader finds a term still naming a group that is
    // already deleted.
    EXPECT_EQ(describe(commits[0]),
              QStringList({"delete users/u1/tasks/g1", "update users/u1/terms/tA", "update users/u1/terms/tB"}));
    EXPECT_FALSE(exists(StorePaths::task("u1", "g1")));
    EXPECT_EQ(stringsOf(stored(StorePaths::term("u1", "tA")), "taskIds"), QStringList{"g2"});
    // The last id is taken out but the term stays, with an empty list.
    EXPECT_TRUE(stringsOf(stored(StorePaths::term("u1", "tB")), "taskIds").isEmpty());
    EXPECT_EQ(stringsOf(stored(StorePaths::term("u1", "tC")), "taskIds"), QStringList{"g2"});
    // By latest start the terms stand as tA, tB, tC, so index 1 is tB, whose only group was g1.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return namesOf(manager().tasks()) == QStringList({"Chemistry", "History"})
            && manager().terms().value(1).taskIds.isEmpty();
    }));

    test::runTask(manager().deleteTask(history)); // in no term: the group alone
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(describe(commits[1]), QStringList{"delete users/u1/tasks/g3"});
}

TEST_F(TaskManagerTest, FilingALocalRecordingUsesItsChatRoomCreatingItOnlyOnce)
{
    signInProfile("u1");
    Recording recording = listedRecording("rec1");
    recording.chatTitle = "Lecture 3";
    recordCommits();
    // Kept in a variable because the clock is advanced later, and the room's createdAt and
    // lastActivity must still show this time after the second filing.
    const store::Timestamp firstFiling = now();

    test::runTask(manager().assignRecording(recording, "g1", "t1"));
    // The recording has no cloud record and no room yet, so filing takes two commits: the first
    // creates the room without group or term, the second adds them.
    ASSERT_EQ(commits.size(), 2u);
    ASSERT_EQ(commits[0].size(), 1u);
    const QString chatId = commits[0][0].path().documentId();
    const QString roomPath = StorePaths::chatRoom(chatId);
    EXPECT_EQ(describe(commits[0]), QStringList{"set " + roomPath});
    const Map room{{"id", chatId},
                   {"type", "direct"},
                   {"createdAt", firstFiling},
                   {"lastActivity", firstFiling},
                   {"participantIds", store::Array{"u1", ai()}},
                   {"isGroupChat", false},
                   {"messageCount", 0},
                   {"chatTitle", "Lecture 3"},
                   {"isRead", false},
                   {"recordingId", "rec1"},
                   {"fileName", "rec1.m4a"}};
    // The first entry is applied to no document at all, which shows the room as it was created,
    // before the second commit changed it.
    EXPECT_TRUE(test::sameFields(applied(commits[0][0], std::nullopt), room));
    EXPECT_EQ(describe(commits[1]), QStringList{"update " + roomPath});
    Map filed = room;
    filed["taskId"] = "g1";
    filed["termId"] = "t1";
    filed["updatedAt"] = firstFiling;
    EXPECT_TRUE(test::sameFields(stored(roomPath), filed));
    EXPECT_EQ(log.lines().filter("Created new chat room with ID: " + chatId + " for recording: rec1").size(), 1);
    // The recording in the local list is changed too, so its group and term can be seen without
    // another scan of the folder.
    EXPECT_EQ(services().recordings().recordings().value(0).taskId, "g1");
    EXPECT_EQ(services().recordings().recordings().value(0).termId, "t1");
    EXPECT_EQ(log.lines().filter("✅ Updated local recording rec1 metadata (taskId: g1, termId: t1)").size(), 1);

    // Again, out of every group and with no term: the same room; the group
    // is cleared and the stored term kept.
    clock().advance(std::chrono::minutes(1));
    test::runTask(manager().assignRecording(recording, std::nullopt, std::nullopt));
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(describe(commits[2]), QStringList{"update " + roomPath});
    // Cleared means that the field stays with a null value. It is not removed, so the expected map
    // needs the key as well.
    filed["taskId"] = Value();
    filed["updatedAt"] = now();
    EXPECT_TRUE(test::sameFields(stored(roomPath), filed));
    EXPECT_EQ(services().recordings().recordings().value(0).taskId, std::nullopt);
    // The line gives the arguments as they were passed, so it says nil for the term although the
    // room keeps "t1".
    EXPECT_EQ(log.lines().filter("(taskId: nil, termId: nil)").size(), 1);
}

TEST_F(TaskManagerTest, FilingARecordingWithACloudRecordUpdatesThatRecordOnly)
{
    signInProfile("u1");
    // This record decides the path: with it in place the filing goes to the user's recording, and
    // no chat room is created or touched.
    as("u1", [&] { put(StorePaths::userRecording("u1", "rec2"), Map{{"id", "rec2"}, {"termId", "t0"}}); });
    Recording recording;
    recording.id = "rec2";
    recordCommits();
    test::runTask(manager().assignRecording(recording, "g1", std::nullopt));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), QStringList{"update users/u1/recordings/rec2"});
    // No term was passed, so the stored "t0" stays, while the group and the time of the update are
    // added.
    EXPECT_TRUE(test::sameFields(stored(StorePaths::userRecording("u1", "rec2")),
                                 Map{{"id", "rec2"}, {"taskId", "g1"}, {"termId", "t0"}, {"updatedAt", now()}}));

    // A slash separates the segments of a document path, so this id cannot name a single document.
    // The call fails and the count of commits stays at one.
    recording.id = "a/b";
    EXPECT_EQ(test::errorOf(manager().assignRecording(recording, "g1", "t1")).code(),
              store::StoreError::InvalidArgument);
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(TaskManagerTest, FilingARemoteRecordingOrADocumentUpdatesItsRoomAndFailsWithoutOne)
{
    // u1 takes part in the room u2 created and shared.
    const ChatRoom shared = putRoom("shared", {"u2", "u1"});
    signInProfile("u1");
    recordCommits();
    RemoteRecording remote;
    remote.id = "rec3";
    remote.chatId = "shared";
    test::runTask(manager().assignChatRoom(remote, "g1", "t1"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/shared"});
    // Starts from the whole room as it was put, so the comparison also proves that the filing left
    // the other fields alone, lastActivity among them.
    Map filed = shared.encode();
    filed["taskId"] = "g1";
    filed["termId"] = "t1";
    filed["updatedAt"] = now();
    EXPECT_TRUE(test::sameFields(stored("chatrooms/shared"), filed));

    remote.chatId = "gone";
    // An id that names no room gives NotFound, while an empty id cannot form a path and gives
    // InvalidArgument. In neither case is a room created to make the filing succeed, as it would
    // be for a local recording.
    EXPECT_EQ(test::errorOf(manager().assignChatRoom(remote, "g1", "t1")).code(), store::StoreError::NotFound);
    remote.chatId = "";
    EXPECT_EQ(test::errorOf(manager().assignChatRoom(remote, "g1", "t1")).code(), store::StoreError::InvalidArgument);

    // A study document: its group goes to "taskId", where the library reads
    // it, an earlier "courseId" is cleared, and no term clears "termId".
    clock().advance(std::chrono::minutes(1));
    test::runTask(manager().updateDocumentMetadata("shared", "g2", std::nullopt));
    filed["taskId"] = "g2";
    filed["courseId"] = Value();
    filed["termId"] = Value();
    // Filing a document moves lastActivity and leaves updatedAt at the time of the earlier filing,
    // one minute before. assignChatRoom does the reverse.
    filed["lastActivity"] = now();
    EXPECT_TRUE(test::sameFields(stored("chatrooms/shared"), filed));

    EXPECT_EQ(test::errorOf(manager().updateDocumentMetadata("gone", "g2", "t1")).code(), store::StoreError::NotFound);
    // The error is logged as well as thrown, so the caller still has to handle it.
    EXPECT_EQ(log.lines().filter("Error updating document metadata: No document to update: chatrooms/gone").size(), 1);
}

TEST_F(TaskManagerTest, AStudyDocumentFiledUnderAGroupShowsThatGroupInTheLibrary)
{
    signInProfile("u1");
    // A document's room filed the earlier way, under "courseId" alone.
    const Map room{{"id", "doc"},
                   {"type", "transcription"},
                   {"participantIds", store::Array{"u1", ai()}},
                   {"recordingId", "rec-doc"},
                   {"createdAt", store::Timestamp(1'700'000'000, 0)},
                   {"courseId", "g-old"}};
    as("u1", [&] { put(StorePaths::chatRoom("doc"), room); });
    TaskManager &groups = manager(); // the session, whose rooms the library lists
    RecordingManager &library = services().recordings();
    // Scans again on each call and tells three results apart: a group id, nullopt for an item
    // listed without a group, and a marker text for an item that is not listed. Without the marker
    // a missing item would pass for one without a group.
    const auto groupInLibrary = [&]() -> std::optional<QString> {
        test::runTask(library.refreshRecordings(false, true));
        for (const RecordingSource &item : library.recordingSources()) {
            if (item.id() == "rec-doc")
                return item.taskId();
        }
        return QStringLiteral("(not listed)");
    };
    EXPECT_EQ(groupInLibrary(), "g-old") << "what is stored under \"courseId\" is still read";

    // Besides setting "taskId" this clears "courseId". If the old value stayed, the library would
    // fall back on it and show "g-old" again once the group is taken away below.
    test::runTask(groups.updateDocumentMetadata("doc", "g2", std::nullopt));
    EXPECT_EQ(groupInLibrary(), "g2");
    test::runTask(groups.updateDocumentMetadata("doc", std::nullopt, std::nullopt));
    EXPECT_EQ(groupInLibrary(), std::nullopt) << "taken out of its group, the old filing does not come back";
}

TEST_F(TaskManagerTest, AListWhoseListenerFailsIsListenedToAgainLaterEachTime)
{
    signInProfile("u1");
    putGroup("u1", "g1", "Physics");
    putTerm("u1", "t1", 1'700'000'000, {"g1"});
    ASSERT_TRUE(listsReach(1, 1));
    // Changing the rules makes the listeners already running fail, so no new sign-in is needed to
    // reach the retry. A retryDelay above zero shows that a list is waiting for its next attempt.
    store().setAccessRules(std::make_shared<UnreadableStoreRules>());
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().tasksQuery().retryDelay() > 0ms; }));
    EXPECT_EQ(manager().tasksQuery().retryDelay(), LiveQuery::firstRetryDelay);
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().termsQuery().retryDelay() > 0ms; }));
    EXPECT_EQ(log.lines().filter("Error fetching tasks: unreadable").size(), 1);
    EXPECT_EQ(log.lines().filter("Error fetching terms: unreadable").size(), 1);
    EXPECT_EQ(manager().tasks().size(), 1) << "the list keeps what it had";

    // Each failed attempt waits twice as long as the one before.
    clock().advance(LiveQuery::firstRetryDelay);
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().tasksQuery().retryDelay() == 2s; }));
    clock().advance(2s);
    ASSERT_TRUE(test::processEventsUntil([&] { return manager().tasksQuery().retryDelay() == 4s; }));
    // Three failures so far: the first one, the retry after the first delay and the retry after
    // two seconds. The wait now running is four seconds.
    EXPECT_EQ(log.lines().filter("Error fetching tasks: ").size(), 3);

    installAccessRules(store());
    putGroup("u1", "g2", "Chemistry");
    // The rules allow reading again and the new group is stored, so only the remaining wait holds
    // the list back. Three of its four seconds pass here and the last one below.
    clock().advance(3s);
    EXPECT_FALSE(test::processEventsUntil([&] { return manager().tasks().size() == 2; }, 100))
        << "nothing is read before the wait ends";
    clock().advance(1s);
    ASSERT_TRUE(listsReach(2, 1)) << "the list follows the store again";
    // A successful read resets the delay, so a later failure starts again from the first delay and
    // not from eight seconds.
    EXPECT_EQ(manager().tasksQuery().retryDelay(), 0ms);
}
