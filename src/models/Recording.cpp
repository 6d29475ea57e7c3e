/*
 * Turns a Recording into a store map and back, and hashes it for use as a key. encode() and
 * decode() mirror each other: what one writes as always present the other reads as required, and
 * what one leaves out when absent the other reads as optional. Each spells its keys out on its
 * own, so a key or its kind has to change in both together. A new field needs a line in both, or
 * it is lost on a round trip, even though the defaulted comparison takes it up by itself.
 */
#include "Recording.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "HashBuilder.h"

namespace quorvel {

// Tags go through set() even when the list is empty, because decode() requires the key: a
// recording without tags must still write it.
store::Map Recording::encode() const
{
    return DocumentWriter()
        .set(QStringLiteral("id"), id)
        .setIfPresent(QStringLiteral("chatId"), chatId)
        .set(QStringLiteral("fileName"), fileName)
        .setIfPresent(QStringLiteral("chatTitle"), chatTitle)
        .set(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("duration"), duration)
        .setIfPresent(QStringLiteral("fileSize"), fileSize)
        .setIfPresent(QStringLiteral("transcription"), transcription)
        .setIfPresent(QStringLiteral("taskId"), taskId)
        .setIfPresent(QStringLiteral("termId"), termId)
        .setIfPresent(QStringLiteral("lessonTitle"), lessonTitle)
        .set(QStringLiteral("tags"), tags)
        .setIfPresent(QStringLiteral("notes"), notes)
        .take();
}

// Only the five fields that encode() writes unconditionally use the required readers. Making
// another one required would turn away maps that encode() itself wrote while that field was none.
Recording Recording::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("Recording"));
    Recording recording;
    recording.id = reader.string(QStringLiteral("id"));
    recording.chatId = reader.optionalString(QStringLiteral("chatId"));
    recording.fileName = reader.string(QStringLiteral("fileName"));
    recording.chatTitle = reader.optionalString(QStringLiteral("chatTitle"));
    recording.createdAt = reader.date(QStringLiteral("createdAt"));
    recording.duration = reader.number(QStringLiteral("duration"));
    recording.fileSize = reader.optionalInteger(QStringLiteral("fileSize"));
    recording.transcription = reader.optionalString(QStringLiteral("transcription"));
    recording.taskId = reader.optionalString(QStringLiteral("taskId"));
    recording.termId = reader.optionalString(QStringLiteral("termId"));
    recording.lessonTitle = reader.optionalString(QStringLiteral("lessonTitle"));
    recording.tags = reader.stringList(QStringLiteral("tags"));
    recording.notes = reader.optionalString(QStringLiteral("notes"));
    return recording;
}

// Covers the same thirteen fields as operator==, so equal recordings hash alike for one seed, as
// QHash and QSet need. A field left out here would only cost collisions, but hashing something
// that equality ignores would break lookups.
size_t qHash(const Recording &recording, size_t seed)
{
    return HashBuilder(seed)
        .add(recording.id)
        .add(recording.chatId)
        .add(recording.fileName)
        .add(recording.chatTitle)
        .add(recording.createdAt)
        .add(recording.duration)
        .add(recording.fileSize)
        .add(recording.transcription)
        .add(recording.taskId)
        .add(recording.termId)
        .add(recording.lessonTitle)
        .add(recording.tags)
        .add(recording.notes)
        .result();
}

} // namespace quorvel
