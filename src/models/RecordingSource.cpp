/*
 * Wraps one of three record types in a variant and answers the questions all of them share. Fields
 * with the same name in every record are read through std::visit, while the date, whose field
 * differs, is picked case by case. Equality and hashing rest on the held id alone, so two items
 * can be equal while their titles or dates differ.
 */
#include "RecordingSource.h"

#include <QHashFunctions>

namespace quorvel {

RecordingSource RecordingSource::document(Document document)
{
    return RecordingSource(Record(std::move(document)));
}

RecordingSource RecordingSource::remote(RemoteRecording recording)
{
    return RecordingSource(Record(std::move(recording)));
}

RecordingSource RecordingSource::local(Recording recording)
{
    return RecordingSource(Record(std::move(recording)));
}

// The kind alone is not enough: the chat room of an imported document arrives as a remote item,
// and only its file name shows what it is.
bool RecordingSource::isDocument() const
{
    return kind() == Kind::document || studyDocumentType(recordingInfo().fileName).has_value();
}

QString RecordingSource::id() const
{
    return std::visit([](const auto &record) { return record.id; }, m_record);
}

std::optional<QString> RecordingSource::chatTitle() const
{
    return std::visit([](const auto &record) { return record.chatTitle; }, m_record);
}

RecordingInfo RecordingSource::recordingInfo() const
{
    return std::visit([](const auto &record) { return record.recordingInfo(); }, m_record);
}

std::optional<QString> RecordingSource::taskId() const
{
    return std::visit([](const auto &record) { return record.taskId; }, m_record);
}

// Falling through both tests leaves only the document case, so the last dereference is never null.
// A fourth record type would need its own branch before it.
QDateTime RecordingSource::date() const
{
    if (const Recording *recording = asLocal())
        return recording->createdAt;
    if (const RemoteRecording *recording = asRemote())
        return recording->timestamp.toDateTime();
    return asDocument()->timestamp.toDateTime();
}

QString RecordingSource::description() const
{
    // Indexed by the variant's position, so the order must match both Record and Kind; the cast in
    // kind() depends on the same order.
    static const char *const kindNames[] = {"document", "remote", "local"};
    const RecordingInfo info = recordingInfo();
    return QStringLiteral("%1(id: %2, fileName: %3)")
        .arg(QString::fromLatin1(kindNames[m_record.index()]), info.id, info.fileName);
}

size_t qHash(const RecordingSource &source, size_t seed)
{
    return qHash(source.id(), seed);
}

} // namespace quorvel
