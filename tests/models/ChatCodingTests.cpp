// Stored forms of chat rooms and messages, the analysis derivation of older
// messages, and what a message that fails to decode leaves in the log.

#include "RecordSamples.h"
#include "platform/system/LogCapture.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Checks how chat rooms and messages are written to and read from store maps, and how tolerant
// each way of reading is. Tests take a full sample or this minimal message map, change one or a
// few keys and decode the result. Rooms can be read field by field, with defaults for what is
// unreadable, while a message normally decodes as a whole or not at all. Log captures are set up
// before the decoding they watch, so that they hold its lines, and these must name the document
// and its keys without quoting content.
store::Map requiredMessageKeys()
{
    return {
        {QStringLiteral("id"), QStringLiteral("m1")},
        {QStringLiteral("chatId"), QStringLiteral("c1")},
        {QStringLiteral("isAI"), true},
        {QStringLiteral("fromId"), QStringLiteral("ai")},
        {QStringLiteral("messageText"), QStringLiteral("text")},
        {QStringLiteral("timestamp"), store::Timestamp(1, 2)},
    };
}

} // namespace

TEST(ChatRoomCodingTest, RoundTripsEveryField)
{
    const ChatRoom original = fullChatRoom();
    const store::Map stored = original.encode();
    // Seven keys are written for any room and seven belong to optionals, which the next test
    // resets one by one to leave the first seven.
    EXPECT_EQ(stored.size(), 14u);
    EXPECT_EQ(stored.at(QStringLiteral("type")), store::Value(QStringLiteral("transcription")));
    const ChatRoom read = ChatRoom::decode(stored);
    EXPECT_EQ(read.id, original.id);
    EXPECT_EQ(read.type, ChatType::transcription);
    EXPECT_EQ(read.createdAt, original.createdAt);
    EXPECT_EQ(read.whoRead, original.whoRead);
    EXPECT_EQ(read.recordingDuration, 126);
    // Encoding the room again covers the fields that are not compared one by one above, such as
    // the title and the file name.
    EXPECT_EQ(read.encode(), stored);
}

TEST(ChatRoomCodingTest, OptionalsWithoutValueAreLeftOutAndNullReadsAsAbsent)
{
    ChatRoom room = fullChatRoom();
    room.chatTitle.reset();
    room.isRead.reset();
    room.whoRead.reset();
    room.recordingId.reset();
    room.recordingDuration.reset();
    room.fileName.reset();
    room.summary.reset();
    store::Map stored = room.encode();
    EXPECT_EQ(
        keysOf(stored),
        QStringList({"createdAt", "id", "isGroupChat", "lastActivity", "messageCount", "participantIds", "type"}));

    // A null value differs from a missing key in the map, but both must read as an empty optional.
    stored[QStringLiteral("summary")] = store::Value();
    stored[QStringLiteral("whoRead")] = store::Value();
    const ChatRoom read = ChatRoom::decode(stored);
    EXPECT_FALSE(read.summary.has_value());
    EXPECT_FALSE(read.whoRead.has_value());
}

// A room with one field the app cannot read (a wrong type another client
// or an older version left) is read with everything else it holds; the key
// is named, and only that field falls back to its default.
TEST(ChatRoomReadingTest, OneUnreadableFieldLeavesTheRestOfTheRoom)
{
    const ChatRoom full = fullChatRoom();
    // Each value is wrong in its own way: text for a date, an unknown case name, a number inside a
    // list of texts, a fraction for a count, a map for a text and a boolean for the id.
    const struct
    {
        const char *key;
        store::Value value;
    } cases[] = {
        {"createdAt", store::Value(QStringLiteral("yesterday"))},
        {"type", store::Value(QStringLiteral("bogus"))},
        {"participantIds", store::Value(store::Array{store::Value(1)})},
        {"messageCount", store::Value(2.5)},
        {"summary", store::Value(store::Map{{QStringLiteral("$bogus"), store::Value(1)}})},
        {"id", store::Value(true)},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        store::Map stored = full.encode();
        stored[key] = c.value;
        EXPECT_EQ(ChatRoom::unreadableKeys(stored), QStringList{key}) << c.key;
        // The second argument stands in for an id that cannot be read. That is why the id check at
        // the end of the loop also holds in the case that spoils "id".
        const ChatRoom read = ChatRoom::decodeReadable(stored, full.id);
        store::Map expected = full.encode();
        store::Map got = read.encode();
        // The spoiled field now holds its default and would differ from the sample. Dropping that
        // key from both maps leaves the fields that must have come through unchanged.
        expected.erase(key);
        got.erase(key);
        EXPECT_TRUE(store::Value::identical(got, expected)) << c.key;
        EXPECT_EQ(read.id, full.id) << c.key;
    }
    // The counterpart to the loop: an intact room must report no unreadable keys, or the checks
    // above would prove little.
    EXPECT_TRUE(ChatRoom::unreadableKeys(full.encode()).isEmpty());
}

// A room missing the keys decode() requires is still a room, named by its
// document's id.
TEST(ChatRoomReadingTest, MissingRequiredKeysTakeTheirDefaults)
{
    const store::Map stored{{QStringLiteral("participantIds"), store::Array{QStringLiteral("ann")}},
                            {QStringLiteral("summary"), QStringLiteral("S")}};
    // The stored map has no id, so "c7" can only come from the argument. The message count is
    // missing too and becomes 0.
    const ChatRoom read = ChatRoom::decodeReadable(stored, QStringLiteral("c7"));
    EXPECT_EQ(read.id, "c7");
    EXPECT_EQ(read.participantIds, QStringList{"ann"});
    EXPECT_EQ(read.summary, QStringLiteral("S"));
    EXPECT_EQ(read.messageCount, 0);
}

TEST(ChatRoomCodingTest, EveryChatTypeRoundTripsByItsText)
{
    for (const auto &[type, text] : {std::pair{ChatType::direct, "direct"}, std::pair{ChatType::group, "group"},
                                     std::pair{ChatType::transcription, "transcription"}}) {
        EXPECT_EQ(rawValue(type), QString::fromLatin1(text));
        EXPECT_EQ(chatTypeFromRawValue(QString::fromLatin1(text)), type);
    }
}

TEST(MessageCodingTest, WritesEighteenKeysAndRoundTrips)
{
    Message original = fullMessage();
    const store::Map stored = original.encode();
    EXPECT_EQ(stored.size(), 18u);
    // The requester is dereferenced here without a check, so the full sample must keep that field
    // set.
    EXPECT_EQ(stored.at(QString::fromLatin1(Message::requesterKey)), store::Value(*original.requestedBy));
    EXPECT_EQ(stored.at(QStringLiteral("analysisType")), store::Value(QStringLiteral("Meeting Minutes")));
    EXPECT_EQ(Message::decode(stored), original);
}

TEST(MessageCodingTest, MemoryOnlyFieldsAreNeitherWrittenNorKeptFromTheStore)
{
    Message original = fullMessage();
    // These four fields are set by hand so that their absence from the map shows they are skipped
    // on writing, not merely empty.
    original.messageType = QStringLiteral("ai");
    original.modelId = QStringLiteral("openai/gpt-oss-120b");
    original.modelName = QStringLiteral("GPT OSS");
    original.modelProvider = QStringLiteral("Groq");
    const store::Map stored = original.encode();
    for (const char *key : {"messageType", "modelId", "modelName", "modelProvider"})
        EXPECT_FALSE(stored.count(QString::fromLatin1(key))) << key;

    const Message read = Message::decode(stored);
    EXPECT_FALSE(read.messageType.has_value());
    EXPECT_FALSE(read.modelName.has_value());
    // The analysis type has a stored key of its own, so it survives although the message type was
    // not written.
    EXPECT_EQ(read.analysisType, AnalysisType::meetingMinutes);
}

TEST(MessageCodingTest, StarredFlagDefaultsToFalse)
{
    store::Map stored = requiredMessageKeys();
    // The minimal map lacks this key. Missing and null both mean not starred, and only the
    // explicit true below changes that.
    EXPECT_FALSE(Message::decode(stored).isStared);
    stored[QStringLiteral("isStared")] = store::Value();
    EXPECT_FALSE(Message::decode(stored).isStared);
    stored[QStringLiteral("isStared")] = true;
    EXPECT_TRUE(Message::decode(stored).isStared);
}

TEST(MessageCodingTest, AnalysisTypeIsDerivedWhenNotStored)
{
    // A known stored analysis type wins, even beside a message type of the wrong kind, such as the
    // number 5. Without one, exactly "transcription" gives transcription and "ai" in any letter
    // case gives defaultType. Other message types, null or none give summary, so "Transcription"
    // with a capital ends there.
    const struct
    {
        std::optional<store::Value> analysisType;
        std::optional<store::Value> messageType;
        AnalysisType expected;
    } cases[] = {
        {QStringLiteral("Clean Transcription"), std::nullopt, AnalysisType::transcription},
        {QStringLiteral("Clean Transcript"), std::nullopt, AnalysisType::cleanTranscript},
        {QStringLiteral("Action Items"), QStringLiteral("transcription"), AnalysisType::actionItems},
        {QStringLiteral("Key Insights"), 5, AnalysisType::keyInsights},
        {std::nullopt, QStringLiteral("transcription"), AnalysisType::transcription},
        {store::Value(), QStringLiteral("transcription"), AnalysisType::transcription},
        {std::nullopt, QStringLiteral("ai"), AnalysisType::defaultType},
        {std::nullopt, QStringLiteral("AI"), AnalysisType::defaultType},
        {std::nullopt, QStringLiteral("aI"), AnalysisType::defaultType},
        {std::nullopt, QStringLiteral("Transcription"), AnalysisType::summary},
        {std::nullopt, QStringLiteral("user"), AnalysisType::summary},
        {std::nullopt, store::Value(), AnalysisType::summary},
        {std::nullopt, std::nullopt, AnalysisType::summary},
    };
    for (const auto &entry : cases) {
        store::Map stored = requiredMessageKeys();
        // An empty optional leaves the key out of the map, while an optional holding
        // store::Value() writes a null. The table needs both, since they are separate inputs with
        // the same expected outcome.
        if (entry.analysisType)
            stored[QStringLiteral("analysisType")] = *entry.analysisType;
        if (entry.messageType)
            stored[QStringLiteral("messageType")] = *entry.messageType;
        const Message message = Message::decode(stored);
        EXPECT_EQ(message.analysisType, entry.expected) << rawValue(entry.expected).toStdString();
        // The message type serves to derive the analysis type and is then dropped, even when the
        // stored map contained it.
        EXPECT_FALSE(message.messageType.has_value());
    }
}

TEST(MessageCodingTest, ModelKeysAreReadWhenPresent)
{
    store::Map stored = requiredMessageKeys();
    // encode() leaves the model keys out, but a map that has them is still read. A null provider
    // counts as absent.
    stored[QStringLiteral("modelId")] = QStringLiteral("claude");
    stored[QStringLiteral("modelProvider")] = store::Value();
    const Message message = Message::decode(stored);
    EXPECT_EQ(message.modelId, QStringLiteral("claude"));
    EXPECT_FALSE(message.modelProvider.has_value());
}

TEST(MessageLogTest, FailedDecodeLogsIdAndKeysButNeverTheText)
{
    LogCapture log;
    store::Map stored = requiredMessageKeys();
    // The marker word goes into three values, including the analysis type whose unknown name
    // causes the failure. The last check can then catch a leak from the error line as well as from
    // the key list.
    stored[QStringLiteral("messageText")] = QStringLiteral("PRIVATE words of the meeting");
    stored[QStringLiteral("title")] = QStringLiteral("PRIVATE title");
    stored[QStringLiteral("analysisType")] = QStringLiteral("PRIVATE analysis");

    EXPECT_FALSE(Message::decodeOrLog(stored, QStringLiteral("doc-17")).has_value());

    const QStringList lines = log.lines();
    // Later checks index both lines, so a different count has to end the test here.
    ASSERT_EQ(lines.size(), 2);
    // The error names the key but not the unknown value found under it. The second line lists the
    // keys in sorted order, "title" among them, without their contents.
    EXPECT_EQ(lines[0], QStringLiteral("Error decoding message: Message: key \"analysisType\" names no known case"));
    EXPECT_EQ(lines[1],
              QStringLiteral("Raw data: document doc-17, keys: analysisType, chatId, fromId, id, isAI, "
                             "messageText, timestamp, title"));
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE")));
}

TEST(MessageLogTest, MistypedTextIsNotQuotedEither)
{
    LogCapture log;
    store::Map stored = requiredMessageKeys();
    // An array where text is expected takes another error path than an unknown case name. That
    // message may give the two type names, but not the array's content.
    stored[QStringLiteral("messageText")] = store::Array{QStringLiteral("PRIVATE")};
    EXPECT_FALSE(Message::decodeOrLog(stored, QStringLiteral("doc-18")).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("key \"messageText\" has type array, expected string")));
    EXPECT_TRUE(log.contains(QStringLiteral("doc-18")));
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE")));
}

TEST(MessageLogTest, GoodMessagesDecodeSilently)
{
    LogCapture log;
    const auto message = Message::decodeOrLog(fullMessage().encode(), QStringLiteral("message-1"));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, fullMessage());
    EXPECT_TRUE(log.lines().isEmpty());
}

// A type a newer version wrote is no reason to lose the message: it reads as
// a plain message without a type. Anything else that does not decode is
// still left out.
TEST(MessageLogTest, AnUnknownAnalysisTypeReadsAsAPlainMessage)
{
    LogCapture log;
    store::Map stored = requiredMessageKeys();
    stored[QStringLiteral("analysisType")] = QStringLiteral("Mind Map");
    const std::optional<Message> read = Message::decodeKeepingUnknownType(stored, QStringLiteral("doc-18"));
    ASSERT_TRUE(read.has_value());
    // The type stays empty here and is not derived as summary, which is what a message with no
    // stored type would get. Nothing is logged either, as the message was not lost.
    EXPECT_FALSE(read->analysisType.has_value());
    EXPECT_TRUE(log.lines().isEmpty());

    stored[QStringLiteral("analysisType")] = QStringLiteral("Key Insights");
    EXPECT_EQ(Message::decodeKeepingUnknownType(stored, QStringLiteral("doc-18"))->analysisType,
              AnalysisType::keyInsights);
    // The tolerance covers unknown names only. A number under this key is a wrong type, so the
    // message is left out.
    stored[QStringLiteral("analysisType")] = 5;
    EXPECT_FALSE(Message::decodeKeepingUnknownType(stored, QStringLiteral("doc-18")).has_value());
    // The bad number is removed first, so that the missing fromId is the one remaining reason for
    // the message to be rejected.
    stored.erase(QStringLiteral("analysisType"));
    stored.erase(QStringLiteral("fromId"));
    EXPECT_FALSE(Message::decodeKeepingUnknownType(stored, QStringLiteral("doc-18")).has_value());
}
