/*
 * Converts action items to and from store maps, JSON objects and JSON arrays. The store map is the
 * central form: encodeJson() and decodeJson() go through encode() and decode(), so field names and
 * defaults are settled in one place. Dates need an extra step on the way back from JSON, where
 * they are turned into timestamps before decode() sees them. The array functions apply the
 * single-item ones to each element.
 */
#include "ActionItem.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "HashBuilder.h"
#include "JsonMapCoding.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorvel {

namespace {

// The date fields of encode() and decode(). A new date field must be listed here as well, or
// decodeJson() hands decode() its plain JSON form instead of a timestamp.
constexpr const char *dateKeys[] = {"dueDate", "completedAt", "createdAt", "updatedAt"};

[[noreturn]] void failList(const char *problem)
{
    throw AppError(errorDomain::documentDecoding, -1,
                   QStringLiteral("ActionItem list: ") + QString::fromLatin1(problem));
}

// Gives the form in which a priority is stored and hashed; no priority stays an empty optional
// instead of becoming some default value.
std::optional<QString> rawValueOf(const std::optional<ActionItemPriority> &priority)
{
    return priority ? std::optional<QString>(rawValue(*priority)) : std::nullopt;
}

std::optional<QDateTime> optionalDate(const DocumentReader &reader, const QString &key)
{
    const std::optional<store::Timestamp> timestamp = reader.optionalTimestamp(key);
    return timestamp ? std::optional<QDateTime>(timestamp->toDateTime()) : std::nullopt;
}

} // namespace

store::Map ActionItem::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("recordingId"), recordingId)
        .set(QStringLiteral("chatId"), chatId)
        .setIfPresent(QStringLiteral("taskId"), taskId)
        .setIfPresent(QStringLiteral("termId"), termId)
        .set(QStringLiteral("text"), text)
        .setIfPresent(QStringLiteral("assignee"), assignee)
        .setIfPresent(QStringLiteral("assigneeId"), assigneeId)
        .setIfPresent(QStringLiteral("dueDate"), dueDate)
        .setIfPresent(QStringLiteral("priority"), rawValueOf(priority))
        .set(QStringLiteral("isCompleted"), isCompleted)
        .setIfPresent(QStringLiteral("completedAt"), completedAt)
        .setIfPresent(QStringLiteral("completedBy"), completedBy)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("updatedAt"), updatedAt)
        .set(QStringLiteral("createdBy"), createdBy)
        .setIfPresent(QStringLiteral("sourceMessageId"), sourceMessageId)
        .set(QStringLiteral("sharedWith"), sharedWith)
        .setIfPresent(QStringLiteral("recordingTitle"), recordingTitle)
        .take();
}

// Fields read with the plain readers are required, the others optional. A map without
// "isCompleted" gives an open item and one without "sharedWith" an empty list, although encode()
// writes both each time.
ActionItem ActionItem::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("ActionItem"));
    ActionItem item;
    item.id = reader.string(QStringLiteral("id"));
    item.recordingId = reader.string(QStringLiteral("recordingId"));
    item.chatId = reader.string(QStringLiteral("chatId"));
    item.taskId = reader.optionalString(QStringLiteral("taskId"));
    item.termId = reader.optionalString(QStringLiteral("termId"));
    item.text = reader.string(QStringLiteral("text"));
    item.assignee = reader.optionalString(QStringLiteral("assignee"));
    item.assigneeId = reader.optionalString(QStringLiteral("assigneeId"));
    item.dueDate = optionalDate(reader, QStringLiteral("dueDate"));
    item.priority = reader.optionalEnumeration(QStringLiteral("priority"), &actionItemPriorityFromRawValue);
    item.isCompleted = reader.optionalBoolean(QStringLiteral("isCompleted")).value_or(false);
    item.completedAt = optionalDate(reader, QStringLiteral("completedAt"));
    item.completedBy = reader.optionalString(QStringLiteral("completedBy"));
    item.createdAt = reader.date(QStringLiteral("createdAt"));
    item.updatedAt = reader.date(QStringLiteral("updatedAt"));
    item.createdBy = reader.string(QStringLiteral("createdBy"));
    item.sourceMessageId = reader.optionalString(QStringLiteral("sourceMessageId"));
    item.sharedWith = reader.optionalStringList(QStringLiteral("sharedWith")).value_or(QStringList());
    item.recordingTitle = reader.optionalString(QStringLiteral("recordingTitle"));
    return item;
}

QJsonObject ActionItem::encodeJson() const
{
    return JsonMapCoding::toJson(encode());
}

// Dates are replaced in the map before decode() runs, because its date readers work on store
// timestamps, which JSON has no type for.
ActionItem ActionItem::decodeJson(const QJsonObject &object)
{
    store::Map data = JsonMapCoding::fromJson(object);
    for (const char *key : dateKeys) {
        const QString name = QString::fromLatin1(key);
        // Anything that is no date stays as it was, for decode() to judge.
        if (const std::optional<store::Timestamp> date = JsonMapCoding::dateFromJson(object.value(name)))
            data[name] = *date;
    }
    return decode(data);
}

QByteArray ActionItem::encodeJsonArray(const QList<ActionItem> &items)
{
    QJsonArray array;
    for (const ActionItem &item : items)
        array.append(item.encodeJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one bad element throws, and the items decoded before it are dropped. An empty
// array gives an empty list, and the order of the elements is kept.
QList<ActionItem> ActionItem::decodeJsonArray(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that cannot be parsed ends here as well, since fromJson() then returns a null document,
    // which is no array.
    if (!document.isArray())
        failList("the text is no JSON array");
    QList<ActionItem> items;
    const QJsonArray array = document.array();
    for (const QJsonValue &element : array) {
        // Checked first because toObject() would turn a number or a string into an empty object,
        // and the error would then speak of missing fields instead of the wrong element.
        if (!element.isObject())
            failList("an element is no JSON object");
        items.append(decodeJson(element.toObject()));
    }
    return items;
}

// Covers the same nineteen fields as encode(), so a change to any of them, even updatedAt alone,
// normally changes the hash. An item used as a key in a QHash or QSet must therefore not be
// altered in place, and a field that equality ignores must not be added here, as equal items have
// to hash alike.
size_t qHash(const ActionItem &item, size_t seed)
{
    return HashBuilder(seed)
        .add(item.id)
        .add(item.recordingId)
        .add(item.chatId)
        .add(item.taskId)
        .add(item.termId)
        .add(item.text)
        .add(item.assignee)
        .add(item.assigneeId)
        .add(item.dueDate)
        .add(rawValueOf(item.priority))
        .add(item.isCompleted)
        .add(item.completedAt)
        .add(item.completedBy)
        .add(item.createdAt)
        .add(item.updatedAt)
        .add(item.createdBy)
        .add(item.sourceMessageId)
        .add(item.sharedWith)
        .add(item.recordingTitle)
        .result();
}

} // namespace quorvel
