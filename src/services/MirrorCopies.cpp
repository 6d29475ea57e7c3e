/*
 * Keeps two maps keyed by the recording's file name, the current copies and those of deleted
 * recordings, as one JSON text in the preferences. Nothing is cached: each read parses the text
 * anew, and each change loads both maps, edits them and writes both back, so a change must finish
 * before the next one loads.
 */
#include "MirrorCopies.h"

#include "platform/system/Environment.h"

#include <QJsonDocument>

namespace quorvel {

namespace {

const QString copiesKey = QStringLiteral("copies");
const QString deletedKey = QStringLiteral("deleted");

MirrorCopyMap mapFrom(const QJsonObject &json)
{
    MirrorCopyMap copies;
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
        // An entry that fromJson refuses is left out, and the next save drops it from the
        // preferences too.
        if (const std::optional<MirrorCopy> copy = MirrorCopy::fromJson(entry.value().toObject()))
            copies.insert(entry.key(), *copy);
    }
    return copies;
}

QJsonObject jsonFrom(const MirrorCopyMap &copies)
{
    QJsonObject json;
    for (auto copy = copies.cbegin(); copy != copies.cend(); ++copy)
        json.insert(copy.key(), copy->toJson());
    return json;
}

} // namespace

std::optional<MirrorCopy> MirrorCopies::copyOf(const QString &fileName) const
{
    return recordedCopy(copies(), fileName);
}

std::optional<MirrorCopy> MirrorCopies::deletedCopyOf(const QString &fileName) const
{
    return recordedCopy(deletedCopies(), fileName);
}

void MirrorCopies::record(const QString &fileName, const MirrorCopy &copy)
{
    Records records = load();
    records.copies.insert(fileName, copy);
    save(records);
}

void MirrorCopies::update(const MirrorCopyMap &found, const QStringList &lost, const QStringList &removed)
{
    if (found.isEmpty() && lost.isEmpty() && removed.isEmpty())
        return;
    Records records = load();
    // Lost names go before the found ones are added, so a name in both lists ends with its new
    // record.
    for (const QString &name : lost)
        records.copies.remove(name);
    records.copies.insert(found);
    for (const QString &name : removed)
        records.deleted.remove(name);
    save(records);
}

void MirrorCopies::markDeleted(const QString &fileName)
{
    Records records = load();
    if (records.copies.contains(fileName)) {
        // take() frees the name in copies for a new recording; a record already waiting under this
        // name is replaced. A recording without a known copy leaves nothing here.
        records.deleted.insert(fileName, records.copies.take(fileName));
        save(records);
    }
}

MirrorCopies::Records MirrorCopies::load()
{
    const std::optional<QString> stored =
        Environment::current().preferences().stringValue(QLatin1String(preferenceKey));
    if (!stored)
        return {};
    // Text that does not parse gives a null document, whose object() is empty, so both maps come
    // out empty instead of the load failing.
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    return {mapFrom(json.value(copiesKey).toObject()), mapFrom(json.value(deletedKey).toObject())};
}

void MirrorCopies::save(const Records &records)
{
    const QJsonObject json{{copiesKey, jsonFrom(records.copies)}, {deletedKey, jsonFrom(records.deleted)}};
    Environment::current().preferences().setValue(
        QLatin1String(preferenceKey), QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
}

} // namespace quorvel
