// Every record's decoder refuses incomplete or mistyped documents with an
// error that names the offending key, and never quotes the stored values.

#include "RecordSamples.h"
#include "models/DocumentReader.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Decoder = std::function<void(const store::Map &)>;

// Each row describes one way to spoil a sample. The first test copies valid, removes or overwrites
// key, runs decode and compares the error with record and namedKey. The second test decodes valid
// as it stands, so a new row needs a sample that decodes cleanly before its key is touched.
struct DecodeFailure
{
    // The error's description must begin with this text and a colon, so it has to match the
    // decoder's own name for the record.
    const char *record;
    Decoder decode;
    store::Map valid;
    const char *key;
    // Absent: the key is removed; present: the key holds this value.
    std::optional<store::Value> replacement;
    // Differs from key when the fault lies inside a list: spoiling "taskIds" with a number as its
    // second element must be reported as "taskIds[1]".
    const char *namedKey; // the key the error names
};

// Planted as the wrong value in many rows, so a description that quoted its input would contain
// this text and be noticed.
const QString secret = QStringLiteral("SECRET-VALUE");

// Replaces the whole schedule with a single entry, so the spoiled entry has index 0 whatever the
// sample held. The entry starts as a copy of the sample's first one, which means the sample needs
// a schedule that is not empty. The task is taken by value, leaving the caller's map unchanged.
store::Map withScheduleEntry(store::Map task, const QString &key, std::optional<store::Value> value)
{
    store::Map entry = fullJobTask().schedule.first().encode();
    if (value)
        entry[key] = *value;
    else
        entry.erase(key);
    task[QStringLiteral("schedule")] = store::Array{store::Value(entry)};
    return task;
}

std::vector<DecodeFailure> decodeFailures()
{
    // The decoders differ in their arguments and results. The lambdas fix the second argument to
    // "doc" where one is needed and drop the result, since these tests only care whether decoding
    // throws and with what.
    const Decoder jobTask = [](const store::Map &m) { JobTask::decode(m, QStringLiteral("doc")); };
    const Decoder term = [](const store::Map &m) { Term::decode(m, QStringLiteral("doc")); };
    const Decoder recording = [](const store::Map &m) { Recording::decode(m); };
    const Decoder chatRoom = [](const store::Map &m) { ChatRoom::decode(m); };
    const Decoder message = [](const store::Map &m) { Message::decode(m); };
    const Decoder user = [](const store::Map &m) { User::decode(m); };
    const Decoder contact = [](const store::Map &m) { Contact::decode(m); };
    const Decoder document = [](const store::Map &m) { Document::decode(m); };

    const store::Map task = fullJobTask().encode();
    // Not the same as std::nullopt in a row: wrapped in the optional, this default-constructed
    // value still counts as present, so the key stays in the map and holds it.
    const store::Value none;
    // Some rows use a value of the wrong type, others text that the field does not accept, such as
    // "Direct", "PDF" or "clean transcription". A list with one bad element must be reported with
    // that element's index, counted from 0.
    return {
        {"JobTask", jobTask, task, "schedule", std::nullopt, "schedule"},
        {"JobTask", jobTask, task, "schedule", secret, "schedule"},
        {"JobTask", jobTask, task, "schedule", store::Array{secret}, "schedule[0]"},
        {"JobTask", jobTask, task, "name", std::nullopt, "name"},
        {"JobTask", jobTask, task, "code", none, "code"},
        {"JobTask", jobTask, task, "color", 3, "color"},
        {"JobTask", jobTask, task, "createdAt", secret, "createdAt"},
        {"JobTask", jobTask, task, "updatedAt", 1700000000.0, "updatedAt"},
        {"Term", term, fullTerm().encode(), "taskIds", std::nullopt, "taskIds"},
        {"Term", term, fullTerm().encode(), "taskIds", store::Array{secret, 2}, "taskIds[1]"},
        {"Term", term, fullTerm().encode(), "startDate", 1700000000.0, "startDate"},
        {"Term", term, fullTerm().encode(), "endDate", std::nullopt, "endDate"},
        {"Recording", recording, fullRecording().encode(), "tags", std::nullopt, "tags"},
        {"Recording", recording, fullRecording().encode(), "createdAt", std::nullopt, "createdAt"},
        {"Recording", recording, fullRecording().encode(), "duration", secret, "duration"},
        {"Recording", recording, fullRecording().encode(), "fileSize", secret, "fileSize"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "messageCount", std::nullopt, "messageCount"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "type", "Direct", "type"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "type", none, "type"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "recordingDuration", 12.5, "recordingDuration"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "whoRead", secret, "whoRead"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "participantIds", std::nullopt, "participantIds"},
        {"ChatRoom", chatRoom, fullChatRoom().encode(), "lastActivity", secret, "lastActivity"},
        {"Message", message, fullMessage().encode(), "id", std::nullopt, "id"},
        {"Message", message, fullMessage().encode(), "messageText", none, "messageText"},
        {"Message", message, fullMessage().encode(), "isAI", secret, "isAI"},
        {"Message", message, fullMessage().encode(), "timestamp", std::nullopt, "timestamp"},
        {"Message", message, fullMessage().encode(), "analysisType", "clean transcription", "analysisType"},
        {"Message", message, fullMessage().encode(), "analysisType", secret, "analysisType"},
        {"Message", message, fullMessage().encode(), "analysisType", 5, "analysisType"},
        {"Message", message, fullMessage().encode(), "isStared", secret, "isStared"},
        {"Message", message, fullMessage().encode(), "editedAt", secret, "editedAt"},
        {"User", user, fullUser().encode(), "phoneNumber", std::nullopt, "phoneNumber"},
        {"User", user, fullUser().encode(), "isAI", std::nullopt, "isAI"},
        {"User", user, fullUser().encode(), "isAnonymous", secret, "isAnonymous"},
        {"Contact", contact, fullContact().encode(), "uid", std::nullopt, "uid"},
        {"Contact", contact, fullContact().encode(), "timestamp", secret, "timestamp"},
        {"Document", document, fullDocument().encode(), "documentType", "PDF", "documentType"},
        {"Document", document, fullDocument().encode(), "timestamp", std::nullopt, "timestamp"},
        {"Document", document, fullDocument().encode(), "fileSize", secret, "fileSize"},
    };
}

} // namespace

// Reads the error's parts instead of only expecting a throw, because a decoder that failed on some
// other key would otherwise pass.
TEST(DecodeFailureTest, IncompleteOrMistypedDocumentsFailNamingTheKey)
{
    for (const DecodeFailure &failure : decodeFailures()) {
        const QString key = QString::fromUtf8(failure.key);
        // The rows share one loop body, so without the trace a failed check would not tell which
        // record and key it belongs to.
        SCOPED_TRACE(std::string(failure.record) + " " + failure.key);
        // The row is const and its sample must stay whole, so the change is made to a copy.
        store::Map data = failure.valid;
        if (failure.replacement)
            data[key] = *failure.replacement;
        else
            data.erase(key);
        // Only AppError is caught. An exception of another type would leave the loop, fail the
        // test and skip the remaining rows.
        try {
            failure.decode(data);
            // Reached only when the decoder accepted the spoiled map. The failure is not fatal, so
            // the following rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), errorDomain::documentDecoding);
            EXPECT_EQ(error.code(), -1);
            // The colon is part of the match, so a record whose name merely begins the same way
            // does not pass.
            EXPECT_TRUE(error.description().startsWith(QString::fromUtf8(failure.record) + QLatin1Char(':')))
                << error.description().toStdString();
            // The quotes are part of the match: an error naming "taskIds" does not satisfy a row
            // that expects "taskIds[1]", because the closing quote comes too early.
            EXPECT_TRUE(error.description().contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(failure.namedKey))))
                << error.description().toStdString();
            EXPECT_FALSE(error.description().contains(secret)) << error.description().toStdString();
        }
    }
}

TEST(DecodeFailureTest, ValidSamplesDecode)
{
    // The failures above come from the one key changed, not from the samples.
    for (const DecodeFailure &failure : decodeFailures())
        EXPECT_NO_THROW(failure.decode(failure.valid)) << failure.record;
}

// The spoiled key lies inside a schedule entry, one level below the keys that the table's rows
// change, so the error has to join the list, the index and the inner key into one path.
TEST(DecodeFailureTest, NestedScheduleEntryErrorsNameTheirPlace)
{
    store::Map task = withScheduleEntry(fullJobTask().encode(), QStringLiteral("startTime"), std::nullopt);
    try {
        JobTask::decode(task, QStringLiteral("doc"));
        ADD_FAILURE() << "decoded";
    } catch (const AppError &error) {
        // Compares the whole text, which pins the wording for a missing key as well as the path.
        EXPECT_EQ(error.description(), QStringLiteral("JobTask: key \"schedule[0].startTime\" is missing"));
    }
    // Here the key is present with text the decoder must refuse. Only the kind of exception is
    // checked, not its description.
    task = withScheduleEntry(fullJobTask().encode(), QStringLiteral("dayOfWeek"), QStringLiteral("Monday"));
    EXPECT_THROW(JobTask::decode(task, QStringLiteral("doc")), AppError);
}
