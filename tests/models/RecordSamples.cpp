/*
 * Builds filled-in records for the tests, with fixed values, so two calls give equal objects and a
 * test can change one field and compare it with a fresh sample. The records refer to one another:
 * the recording, its cloud copy and the chat room share a recording id and a chat id, and the
 * assistant's id comes from User. Tests also quote many of these values literally, so a change
 * here has to be carried over to them.
 */
#include "RecordSamples.h"

namespace quorvel::test {

// The offset is in seconds while the base is in milliseconds: sampleDate(60) is 1,700,000,060,123
// ms. The odd 123 ms at the end exposes a conversion that cuts dates to whole seconds.
QDateTime sampleDate(qint64 offsetSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'123 + offsetSeconds * 1000, Qt::UTC);
}

Recording fullRecording()
{
    Recording recording;
    recording.id = QStringLiteral("1700000000.5");
    recording.chatId = QStringLiteral("chat-1");
    recording.fileName = QStringLiteral("1700000000.5.m4a");
    recording.chatTitle = QStringLiteral("Weekly sync");
    recording.createdAt = sampleDate();
    // Has a fraction so that storing it as an integer would show.
    recording.duration = 125.75;
    // Larger than 2,147,483,647, the highest signed 32-bit value, so a size squeezed into 32 bits
    // would not survive.
    recording.fileSize = 4'000'000'000LL;
    recording.transcription = QStringLiteral("Hello everyone.");
    recording.taskId = QStringLiteral("task-1");
    recording.termId = QStringLiteral("term-1");
    recording.lessonTitle = QStringLiteral("Lesson one");
    // Needs at least two different tags, because the equality test reverses them and expects an
    // unequal record.
    recording.tags = {QStringLiteral("emergency"), QStringLiteral("recovered")};
    recording.notes = QStringLiteral("Bring slides");
    return recording;
}

JobTask fullJobTask()
{
    JobTask task;
    // Encoding leaves the id out, and the tests read the record back under another one.
    task.id = QStringLiteral("ignored-on-write");
    task.userId = QStringLiteral("user-1");
    task.name = QStringLiteral("Physics");
    task.code = QStringLiteral("PHY-101");
    task.instructor = QStringLiteral("Dr. Lane");
    // Day of week, start, end and place. The first entry runs 5400 seconds, or 90 minutes; the
    // second starts a day later and runs 3600. The coding test reads the second entry by index.
    task.schedule = {
        {2, sampleDate(), sampleDate(5400), QStringLiteral("Room 4")},
        {4, sampleDate(86400), sampleDate(90000), QStringLiteral("Lab B")},
    };
    task.color = QStringLiteral("blue");
    task.createdAt = sampleDate();
    task.updatedAt = sampleDate(60);
    return task;
}

Term fullTerm()
{
    Term term;
    term.id = QStringLiteral("ignored-on-write");
    term.userId = QStringLiteral("user-1");
    term.name = QStringLiteral("Autumn");
    term.startDate = sampleDate();
    // 90 days after the start, given in seconds: 90 * 86400 = 7,776,000.
    term.endDate = sampleDate(90 * 86400);
    term.taskIds = {QStringLiteral("task-1"), QStringLiteral("task-2")};
    term.createdAt = sampleDate();
    term.updatedAt = sampleDate(10);
    return term;
}

ChatRoom fullChatRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("chat-1");
    room.type = ChatType::transcription;
    // The nanoseconds go below the milliseconds that QDateTime can hold, so a detour through it
    // would lose the last six digits.
    room.createdAt = store::Timestamp(1'700'000'000, 123'456'789);
    room.lastActivity = store::Timestamp(1'700'000'100, 5);
    // Taken from User so that it follows the assistant's real id. This relies on the assistant
    // having a uid, as id() would otherwise change from call to call and two samples would not be
    // equal.
    room.participantIds = {QStringLiteral("user-1"), User::aiAssistant().id()};
    room.isGroupChat = false;
    room.messageCount = 7;
    room.chatTitle = QStringLiteral("Weekly sync");
    room.isRead = true;
    room.whoRead = QStringList{User::aiAssistant().id()};
    room.recordingId = QStringLiteral("1700000000.5");
    // A whole number here, the nearest to the 125.75 seconds that the recording and the message
    // carry.
    room.recordingDuration = 126;
    room.fileName = QStringLiteral("1700000000.5.m4a");
    room.summary = QStringLiteral("A short meeting.");
    return room;
}

Message fullMessage()
{
    Message message;
    message.id = QStringLiteral("message-1");
    message.chatId = QStringLiteral("chat-1");
    message.isAI = true;
    message.fromId = User::aiAssistant().id();
    message.messageText = QStringLiteral("# Minutes\n- done");
    // The largest nanosecond part within one second; rounding it up would carry over into the next
    // second.
    message.timestamp = store::Timestamp(1'700'000'000, 999'999'999);
    message.isImage = false;
    message.isVideo = false;
    message.isAudio = true;
    message.isEdited = true;
    message.editedAt = store::Timestamp(1'700'000'500, 0);
    message.isStared = true;
    message.title = QStringLiteral("Minutes");
    message.isRead = false;
    message.analysisType = AnalysisType::meetingMinutes;
    message.recordingFileName = QStringLiteral("1700000000.5.m4a");
    message.recordingDuration = 125.75;
    // The same uid as in fullUser(), so the message was asked for by the sample account.
    message.requestedBy = QStringLiteral("Ab3dEf6hIj9kLm2nOp5qRs8tUv1w");
    return message;
}

User fullUser()
{
    User user;
    // 28 letters and digits, the form of an account uid, which the assistant's id must not have.
    user.uid = QStringLiteral("Ab3dEf6hIj9kLm2nOp5qRs8tUv1w");
    user.isAI = false;
    user.fullName = QStringLiteral("Ada Lovelace");
    user.email = QStringLiteral("ada@example.org");
    user.phoneNumber = QStringLiteral("+44 20 0000 0000");
    user.profileImageUrl = QStringLiteral("https://example.org/ada.png");
    // Explicitly false and not left unset, because the identity tests compare it with an absent
    // value.
    user.isAnonymous = false;
    return user;
}

Contact fullContact()
{
    Contact contact;
    contact.id = QStringLiteral("contact-uid");
    contact.uid = QStringLiteral("contact-uid");
    contact.email = QStringLiteral("bob@example.org");
    contact.fullName = QStringLiteral("Bob");
    // Present but empty, the same value that a contact document without an image address falls
    // back to.
    contact.profileImageUrl = QString();
    contact.timestamp = store::Timestamp(1'700'000'000, 42);
    return contact;
}

Document fullDocument()
{
    Document document;
    document.id = QStringLiteral("document-1");
    document.chatId = QStringLiteral("chat-2");
    document.fileName = QStringLiteral("notes.pdf");
    // Not written by encode(), so a document that was stored and read back has no title.
    document.chatTitle = QStringLiteral("Notes");
    document.fileSize = 2048;
    document.timestamp = store::Timestamp(1'700'000'000, 0);
    document.extractedText = QStringLiteral("Chapter 1");
    document.aiAnalysis = QStringLiteral("Study notes");
    document.documentType = DocumentType::plainText;
    document.taskId = QStringLiteral("task-1");
    document.termId = QStringLiteral("term-1");
    return document;
}

RemoteRecording fullRemoteRecording()
{
    RemoteRecording recording;
    // The id of fullRecording(), which makes the local and the cloud record count as one library
    // item.
    recording.id = QStringLiteral("1700000000.5");
    recording.chatId = QStringLiteral("chat-1");
    recording.chatTitle = QStringLiteral("Weekly sync");
    recording.fileName = QStringLiteral("1700000000.5.m4a");
    recording.duration = 0;
    recording.timestamp = store::Timestamp(1'700'000'000, 0);
    recording.transcription = QStringLiteral("Hello everyone.");
    recording.summary = QStringLiteral("A short meeting.");
    recording.taskId = QStringLiteral("task-1");
    recording.termId = QStringLiteral("term-1");
    recording.fileSize = 1024;
    return recording;
}

// Keys come in the iteration order of the map, and the tests compare the list in that order. An
// empty map gives an empty list.
QStringList keysOf(const store::Map &map)
{
    QStringList keys;
    for (const auto &[key, value] : map)
        keys.append(key);
    return keys;
}

} // namespace quorvel::test
