// Round trips and stored forms of the recording, group, people and document
// records.

#include "RecordSamples.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// The full sample has a fractional duration, a date with milliseconds and a file size above the
// 32-bit range, so a narrowing in either direction would break the round trip.
TEST(RecordingCodingTest, RoundTripsFullAndMinimalRecords)
{
    const Recording full = fullRecording();
    EXPECT_EQ(Recording::decode(full.encode()), full);

    Recording minimal;
    minimal.id = QStringLiteral("A1B2");
    minimal.fileName = QStringLiteral("import.wav");
    minimal.createdAt = sampleDate();
    minimal.duration = 3;
    // Absent optionals are left out instead of being written as null, while the empty tag list is
    // still written. The expected keys are in alphabetical order because keysOf() follows the
    // order of the map.
    EXPECT_EQ(keysOf(minimal.encode()), QStringList({"createdAt", "duration", "fileName", "id", "tags"}));
    EXPECT_EQ(Recording::decode(minimal.encode()), minimal);
}

TEST(RecordingCodingTest, NullOptionalsReadAsAbsentAndIntegerDurationsAsSeconds)
{
    // Starts from the full record, where notes and chatId hold text, so the nulls below replace
    // real values and the keys remain present.
    store::Map data = fullRecording().encode();
    data[QStringLiteral("notes")] = store::Value();
    data[QStringLiteral("chatId")] = store::Value();
    // An integer value where encoding works from a floating-point duration: 90 has to read as 90.0
    // and not be refused as the wrong type.
    data[QStringLiteral("duration")] = 90;
    const Recording recording = Recording::decode(data);
    EXPECT_FALSE(recording.notes.has_value());
    EXPECT_FALSE(recording.chatId.has_value());
    EXPECT_EQ(recording.duration, 90.0);
}

// The fields left unset here, such as code and instructor, are still written. The id and the
// absent userId are not.
TEST(JobTaskCodingTest, NewGroupWritesExactlySevenKeys)
{
    JobTask group;
    group.name = QStringLiteral("Thesis");
    group.color = QStringLiteral("blue");
    group.createdAt = group.updatedAt = sampleDate();
    const store::Map stored = group.encode();
    EXPECT_EQ(keysOf(stored),
              QStringList({"code", "color", "createdAt", "instructor", "name", "schedule", "updatedAt"}));
    // A group without lessons stores an empty array, so the key is there for readers that expect
    // it.
    EXPECT_EQ(stored.at(QStringLiteral("schedule")), store::Value(store::Array{}));
    EXPECT_EQ(stored.at(QStringLiteral("createdAt")).type(), store::Value::Type::Timestamp);
}

// The id is not part of the stored map; it is handed to decode() separately, as the id of the
// document that the map came from.
TEST(JobTaskCodingTest, ReadBackTakesTheDocumentIdAndKeepsEveryField)
{
    const JobTask original = fullJobTask();
    const store::Map stored = original.encode();
    EXPECT_FALSE(stored.count(QStringLiteral("id")));
    EXPECT_EQ(stored.at(QStringLiteral("userId")), store::Value(QStringLiteral("user-1")));

    const JobTask read = JobTask::decode(stored, QStringLiteral("doc-42"));
    EXPECT_EQ(read.id, QStringLiteral("doc-42"));
    // The encoded forms are compared because the records themselves differ in id:
    // "ignored-on-write" before, "doc-42" after.
    EXPECT_EQ(read.encode(), stored);
    // An assertion, since the lines below index the second entry.
    ASSERT_EQ(read.schedule.size(), 2);
    EXPECT_EQ(read.schedule[1].dayOfWeek, 4);
    EXPECT_EQ(read.schedule[1].startTime, sampleDate(86400));
    EXPECT_EQ(read.schedule[1].location, QStringLiteral("Lab B"));
}

TEST(JobTaskCodingTest, EmptyScheduleArrayGivesAnEmptyTimetable)
{
    store::Map stored = fullJobTask().encode();
    stored[QStringLiteral("schedule")] = store::Array{};
    EXPECT_TRUE(JobTask::decode(stored, QStringLiteral("doc")).schedule.isEmpty());
}

TEST(TermCodingTest, RoundTripsWithoutWritingTheId)
{
    // Not const, because the user id is removed at the end to show that an absent one writes no
    // key.
    Term original = fullTerm();
    const store::Map stored = original.encode();
    EXPECT_EQ(keysOf(stored),
              QStringList({"createdAt", "endDate", "name", "startDate", "taskIds", "updatedAt", "userId"}));
    const Term read = Term::decode(stored, QStringLiteral("term-9"));
    EXPECT_EQ(read.id, QStringLiteral("term-9"));
    EXPECT_EQ(read.taskIds, original.taskIds);
    EXPECT_EQ(read.endDate, original.endDate);
    // As with groups, the id differs after reading, so the stored forms are compared instead of
    // the records.
    EXPECT_EQ(read.encode(), stored);

    original.userId.reset();
    EXPECT_FALSE(original.encode().count(QStringLiteral("userId")));
}

TEST(UserCodingTest, RoundTripsAndIgnoresForeignKeys)
{
    const User user = fullUser();
    store::Map stored = user.encode();
    // A key that the record has no field for must neither fail the read nor affect the result.
    stored[QStringLiteral("fcmToken")] = QStringLiteral("token");
    EXPECT_EQ(User::decode(stored), user);
}

TEST(UserCodingTest, ProfileWithOnlyTheFourRequiredKeysReadsWithOptionalsNone)
{
    // The phone number is present but empty, which satisfies a required key.
    const store::Map stored{
        {QStringLiteral("isAI"), false},
        {QStringLiteral("fullName"), QStringLiteral("Ada")},
        {QStringLiteral("email"), QStringLiteral("ada@example.org")},
        {QStringLiteral("phoneNumber"), QString()},
    };
    const User user = User::decode(stored);
    EXPECT_FALSE(user.uid.has_value());
    EXPECT_FALSE(user.profileImageUrl.has_value());
    EXPECT_FALSE(user.isAnonymous.has_value());
    // Writing the profile back gives the same four keys, so the missing optionals turn into
    // neither nulls nor defaults.
    EXPECT_EQ(user.encode(), stored);
}

TEST(DocumentCodingTest, RoundTripLeavesOutOnlyTheChatTitle)
{
    const Document original = fullDocument();
    const store::Map stored = original.encode();
    EXPECT_FALSE(stored.count(QStringLiteral("chatTitle")));
    EXPECT_EQ(stored.at(QStringLiteral("documentType")), store::Value(QStringLiteral("plainText")));

    // The title is the one field given up; everything else has to survive, so the expected record
    // is the original with the title cleared.
    Document expected = original;
    expected.chatTitle.reset();
    EXPECT_EQ(Document::decode(stored), expected);
}

TEST(DocumentCodingTest, ItsGroupIsReadFromTaskIdAndOnlyWithoutOneFromTheEarlierCourseId)
{
    // The outer optional says whether the key is written at all. An empty store::Value is a key
    // that is present and null, which is a different case from a missing key.
    const struct
    {
        std::optional<store::Value> taskId;
        std::optional<store::Value> courseId;
        std::optional<QString> group;
    } cases[] = {
        {store::Value(QStringLiteral("g1")), std::nullopt, QStringLiteral("g1")},
        {std::nullopt, store::Value(QStringLiteral("g-old")), QStringLiteral("g-old")},
        {store::Value(QStringLiteral("g1")), store::Value(QStringLiteral("g-old")), QStringLiteral("g1")},
        // Taken out of its group: the earlier filing does not come back.
        {store::Value(), store::Value(QStringLiteral("g-old")), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    // The choice depends on whether taskId is present, not on whether it holds something: a null
    // taskId beside courseId "g-old" gives no group, while a missing taskId gives "g-old".
    for (const auto &entry : cases) {
        Document document = fullDocument();
        // The sample belongs to "task-1". Without this reset its key would be written and the rows
        // without a taskId would read that group.
        document.taskId.reset();
        store::Map stored = document.encode();
        if (entry.taskId)
            stored[QStringLiteral("taskId")] = *entry.taskId;
        if (entry.courseId)
            stored[QStringLiteral("courseId")] = *entry.courseId;
        EXPECT_EQ(Document::decode(stored).taskId, entry.group) << entry.group.value_or("none").toStdString();
    }
}

TEST(ContactCodingTest, StrictCodingRoundTrips)
{
    const Contact original = fullContact();
    const Contact read = Contact::decode(original.encode());
    // Compares the two stored forms, so it covers what encode() writes.
    EXPECT_EQ(read.encode(), original.encode());
}

// Built on TestEnvironment for its clock(), which supplies the time expected when a contact has no
// usable timestamp.
class ContactDocumentTest : public TestEnvironment
{
};

TEST_F(ContactDocumentTest, MissingOrMistypedFieldsFallBack)
{
    // The email is a number and the timestamp is text, while uid and the image address are
    // missing. Reading must fall back field by field and still keep the good name.
    const store::Map stored{
        {QStringLiteral("email"), 12},
        {QStringLiteral("fullName"), QStringLiteral("Bob")},
        {QStringLiteral("timestamp"), QStringLiteral("yesterday")},
    };
    const Contact contact = Contact::fromContactDocument(stored, QStringLiteral("uid-7"));
    EXPECT_EQ(contact.id, QStringLiteral("uid-7"));
    // A missing uid is filled from the document id.
    EXPECT_EQ(contact.uid, QStringLiteral("uid-7"));
    // The wrong type gives an empty string; the number is not turned into "12".
    EXPECT_EQ(contact.email, QString());
    EXPECT_EQ(contact.fullName, QStringLiteral("Bob"));
    EXPECT_EQ(contact.profileImageUrl, QString());
    // The clock is read again here, so the comparison holds as long as it gives the same time as
    // during the read.
    EXPECT_EQ(contact.timestamp, store::Timestamp::fromDateTime(clock().nowDateTime()));
}

TEST_F(ContactDocumentTest, PresentFieldsAreTakenAsStored)
{
    const Contact original = fullContact();
    store::Map stored = original.encode();
    // Differs from the document id below, so the result shows which of the two each field came
    // from.
    stored[QStringLiteral("uid")] = QStringLiteral("other-uid");
    const Contact contact = Contact::fromContactDocument(stored, QStringLiteral("doc-id"));
    EXPECT_EQ(contact.id, QStringLiteral("doc-id"));
    EXPECT_EQ(contact.uid, QStringLiteral("other-uid"));
    EXPECT_EQ(contact.email, original.email);
    EXPECT_EQ(contact.timestamp, original.timestamp);
}
