/*
 * Reads and writes contact entries in two ways. encode() and decode() form a strict pair in which
 * each key must be present with its type, while fromContactDocument() accepts gaps and puts a
 * fallback in place of each unusable value. The lenient reading takes the id from the document's
 * own id and ignores a stored "id" key.
 */
#include "Contact.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "platform/system/Environment.h"

namespace quorvel {

namespace {

// The value under `key` when it has the given type, else nullptr.
const store::Value *valueOfType(const store::Map &data, const QString &key, store::Value::Type type)
{
    const auto found = data.find(key);
    // The pointer leads into the caller's map, so it is valid only while that entry stays there.
    return found != data.end() && found->second.type() == type ? &found->second : nullptr;
}

} // namespace

store::Map Contact::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("uid"), uid)
        .set(QStringLiteral("email"), email)
        .set(QStringLiteral("fullName"), fullName)
        .set(QStringLiteral("profileImageUrl"), profileImageUrl)
        .set(QStringLiteral("timestamp"), timestamp)
        .take();
}

Contact Contact::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("Contact"));
    Contact contact;
    contact.id = reader.string(QStringLiteral("id"));
    contact.uid = reader.string(QStringLiteral("uid"));
    contact.email = reader.string(QStringLiteral("email"));
    contact.fullName = reader.string(QStringLiteral("fullName"));
    contact.profileImageUrl = reader.string(QStringLiteral("profileImageUrl"));
    contact.timestamp = reader.timestamp(QStringLiteral("timestamp"));
    return contact;
}

Contact Contact::fromContactDocument(const store::Map &data, const QString &documentId)
{
    Contact contact;
    contact.id = documentId;
    contact.uid = DocumentReader::textOr(data, QStringLiteral("uid"), documentId);
    contact.email = DocumentReader::textOr(data, QStringLiteral("email"), {});
    contact.fullName = DocumentReader::textOr(data, QStringLiteral("fullName"), {});
    contact.profileImageUrl = DocumentReader::textOr(data, QStringLiteral("profileImageUrl"), {});
    // A null or a text stored under this key has another type, so it counts as missing. The
    // clock's time is then used, and reading the same document again later can give a different
    // timestamp.
    const store::Value *timestamp = valueOfType(data, QStringLiteral("timestamp"), store::Value::Type::Timestamp);
    contact.timestamp = timestamp ? timestamp->toTimestamp()
                                  : store::Timestamp::fromDateTime(Environment::current().clock().nowDateTime());
    return contact;
}

} // namespace quorvel
