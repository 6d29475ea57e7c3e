/*
 * Converts chat messages to and from their stored maps, builds transcript messages and recognises
 * failed replies. decode() is the strict path, which throws; decodeOrLog() wraps it for callers
 * that would rather lose one message than stop, and decodeKeepingUnknownType() adds a way past
 * analysis types this build does not know. Failed replies are marked by the form of their text
 * alone, so failedReplyText() and isFailedReply() must change together.
 */
#include "Message.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "HashBuilder.h"
#include "User.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace quorvel {

namespace {

// Messages stored before "analysisType" existed carry only a "messageType";
// a message with neither is a quick summary.
AnalysisType analysisTypeOfLegacyMessage(const DocumentReader &reader)
{
    const std::optional<QString> messageType = reader.optionalString(QStringLiteral("messageType"));
    // This match is exact, while the "ai" one below ignores case; any other text ends up as a
    // summary.
    if (messageType == QStringLiteral("transcription"))
        return AnalysisType::transcription;
    if (messageType && messageType->toLower() == QStringLiteral("ai"))
        return AnalysisType::defaultType;
    return AnalysisType::summary;
}

// The type is stored and hashed by its raw text, so reordering the enumeration changes neither.
std::optional<QString> rawValueOf(const std::optional<AnalysisType> &type)
{
    return type ? std::optional<QString>(rawValue(*type)) : std::nullopt;
}

// Lists the keys without their values, which keeps message text out of the log.
QString keyNames(const store::Map &data)
{
    QStringList names;
    for (const auto &[key, value] : data)
        names.append(key);
    return names.join(QStringLiteral(", "));
}

} // namespace

store::Map Message::encode() const
{
    // The id is written as a field of its own, and decode() reads it from there, not from the
    // document's id.
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("chatId"), chatId)
        .set(QStringLiteral("isAI"), isAI)
        .set(QStringLiteral("fromId"), fromId)
        .set(QStringLiteral("messageText"), messageText)
        .set(QStringLiteral("timestamp"), timestamp)
        .setIfPresent(QStringLiteral("isImage"), isImage)
        .setIfPresent(QStringLiteral("isVideo"), isVideo)
        .setIfPresent(QStringLiteral("isAudio"), isAudio)
        .setIfPresent(QStringLiteral("isEdited"), isEdited)
        .setIfPresent(QStringLiteral("editedAt"), editedAt)
        .set(QStringLiteral("isStared"), isStared)
        .setIfPresent(QStringLiteral("title"), title)
        .setIfPresent(QStringLiteral("isRead"), isRead)
        .setIfPresent(QStringLiteral("analysisType"), rawValueOf(analysisType))
        .setIfPresent(QStringLiteral("recordingFileName"), recordingFileName)
        .setIfPresent(QStringLiteral("recordingDuration"), recordingDuration)
        .setIfPresent(QString::fromLatin1(requesterKey), requestedBy)
        .take();
}

Message Message::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("Message"));
    Message message;
    message.id = reader.string(QStringLiteral("id"));
    message.chatId = reader.string(QStringLiteral("chatId"));
    message.isAI = reader.boolean(QStringLiteral("isAI"));
    message.fromId = reader.string(QStringLiteral("fromId"));
    message.messageText = reader.string(QStringLiteral("messageText"));
    message.timestamp = reader.timestamp(QStringLiteral("timestamp"));
    message.isImage = reader.optionalBoolean(QStringLiteral("isImage"));
    message.isVideo = reader.optionalBoolean(QStringLiteral("isVideo"));
    message.isAudio = reader.optionalBoolean(QStringLiteral("isAudio"));
    message.isEdited = reader.optionalBoolean(QStringLiteral("isEdited"));
    message.editedAt = reader.optionalTimestamp(QStringLiteral("editedAt"));
    // Always written by encode(), yet a document without it is accepted and counts as not starred.
    message.isStared = reader.optionalBoolean(QStringLiteral("isStared")).value_or(false);
    message.title = reader.optionalString(QStringLiteral("title"));
    message.isRead = reader.optionalBoolean(QStringLiteral("isRead"));
    message.analysisType = reader.optionalEnumeration(QStringLiteral("analysisType"), &analysisTypeFromRawValue);
    // The older key is consulted only when no type was read, so a present "analysisType" wins.
    // Either way decode() leaves the type set.
    if (!message.analysisType)
        message.analysisType = analysisTypeOfLegacyMessage(reader);
    message.recordingFileName = reader.optionalString(QStringLiteral("recordingFileName"));
    message.recordingDuration = reader.optionalNumber(QStringLiteral("recordingDuration"));
    message.requestedBy = reader.optionalString(QString::fromLatin1(requesterKey));
    message.modelId = reader.optionalString(QStringLiteral("modelId"));
    message.modelName = reader.optionalString(QStringLiteral("modelName"));
    message.modelProvider = reader.optionalString(QStringLiteral("modelProvider"));
    return message;
}

Message Message::transcript(const QString &chatId, const QString &text)
{
    Message message;
    // Upper case without braces, in the form 8-4-4-4-12 hexadecimal digits.
    message.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    message.chatId = chatId;
    message.isAI = true;
    message.fromId = User::aiAssistant().uid.value();
    message.messageText = text;
    message.timestamp = store::Timestamp::deviceNow();
    // These flags are set to false instead of being left unset, so encode() writes their keys.
    // "isEdited" and "editedAt" stay unset and are omitted.
    message.isImage = false;
    message.isVideo = false;
    message.isAudio = false;
    message.isStared = false;
    message.isRead = false;
    message.analysisType = AnalysisType::transcription;
    message.modelId = QString();
    message.modelName = QString();
    message.modelProvider = QString();
    return message;
}

std::optional<Message> Message::decodeOrLog(const store::Map &data, const QString &documentId)
{
    // Only an AppError is turned into none; any other exception passes through to the caller.
    try {
        return decode(data);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error decoding message: ") + error.description());
        ConsoleLog::write(QStringLiteral("Raw data: document %1, keys: %2").arg(documentId, keyNames(data)));
        return std::nullopt;
    }
}

std::optional<Message> Message::decodeKeepingUnknownType(const store::Map &data, const QString &documentId)
{
    const auto type = data.find(QStringLiteral("analysisType"));
    // An absent type, one that is not text and one that is known all take the ordinary path. The
    // end test has to come first, since the others dereference the iterator.
    if (type == data.end() || type->second.type() != store::Value::Type::String
        || analysisTypeFromRawValue(type->second.toString()))
        return decodeOrLog(data, documentId);
    // `data` belongs to the caller, so the keys are removed from a copy.
    store::Map known = data;
    known.erase(QStringLiteral("analysisType"));
    // With both type keys gone, decode() settles on summary, a placeholder that the reset below
    // takes away. Without that reset the message would pass for a real summary; without a type, it
    // is neither a summary nor an analysis in makeExportData().
    known.erase(QStringLiteral("messageType"));
    std::optional<Message> message = decodeOrLog(known, documentId);
    if (message)
        message->analysisType.reset();
    return message;
}

size_t qHash(const Message &message, size_t seed)
{
    // Equal messages must hash alike, so a field may be added here only if equality compares it
    // too. Changing a hashed field of a message that is a key in a hash container makes it
    // impossible to find.
    return HashBuilder(seed)
        .add(message.id)
        .add(message.chatId)
        .add(message.isAI)
        .add(message.fromId)
        .add(message.messageText)
        .add(message.timestamp)
        .add(message.isImage)
        .add(message.isVideo)
        .add(message.isAudio)
        .add(message.isEdited)
        .add(message.editedAt)
        .add(message.isStared)
        .add(message.title)
        .add(message.isRead)
        .add(rawValueOf(message.analysisType))
        .add(message.messageType)
        .add(message.recordingFileName)
        .add(message.recordingDuration)
        .add(message.requestedBy)
        .add(message.modelId)
        .add(message.modelName)
        .add(message.modelProvider)
        .result();
}

QString Message::failedReplyText(const QString &modelId, const QString &reason)
{
    // For the model "m1" and the reason "timed out" this gives "Error (m1): timed out", which the
    // pattern in isFailedReply() matches.
    return QStringLiteral("Error (") + modelId + QStringLiteral("): ") + reason;
}

bool Message::isFailedReply() const
{
    // The parentheses may enclose anything but a closing one or a line break, even nothing, and
    // the colon must be followed by a space. "Error: timed out" has no parentheses and does not
    // match. The pattern is anchored to the start, so a reply that quotes an error further on is
    // not affected.
    static const QRegularExpression failed(QStringLiteral("^Error \\([^)\\n]*\\): "));
    // A person's own message of the same form is not a failed reply, hence the test of isAI.
    return isAI && failed.match(messageText).hasMatch();
}

} // namespace quorvel
