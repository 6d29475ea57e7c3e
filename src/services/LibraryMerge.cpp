#include "LibraryMerge.h"

#include "platform/files/FileManager.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// The first room of each recording id, looked up once per local recording:
// a library of thousands must not scan the rooms for each.
QHash<QString, const RemoteRecording *> firstRoomById(const QList<RemoteRecording> &remote)
{
    QHash<QString, const RemoteRecording *> rooms;
    rooms.reserve(remote.size());
    for (const RemoteRecording &room : remote)
        if (!rooms.contains(room.id))
            rooms.insert(room.id, &room);
    return rooms;
}

// Newest first, stable for equal dates; each item's date is worked out once.
QList<RecordingSource> newestFirst(const QList<RecordingSource> &items)
{
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(items.size()));
    for (qsizetype index = 0; index < items.size(); ++index)
        order.emplace_back(LibraryMerge::listingDate(items[index]).toMSecsSinceEpoch(), index);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<RecordingSource> sorted;
    sorted.reserve(items.size());
    for (const auto &entry : order)
        sorted.append(items[entry.second]);
    return sorted;
}

// The item of one recording id: the first whose file is in the folder (a
// cloud record then counts as local), else the first cloud or document item,
// else the first item.
RecordingSource choose(const QList<RecordingSource> &group, const QSet<QString> &presentFileNames)
{
    for (const RecordingSource &item : group) {
        if (item.kind() == RecordingSource::Kind::document || !presentFileNames.contains(item.recordingInfo().fileName))
            continue;
        if (const RemoteRecording *room = item.asRemote()) {
            // A shared room is written by someone else: only an id that is a
            // plain file name may become a recording of this machine, whose
            // id later builds paths in the recordings folder.
            if (!FileManager::isPlainFileName(room->id))
                continue;
            return RecordingSource::local(LibraryMerge::asLocal(*room));
        }
        return item;
    }
    const auto notLocal = std::find_if(group.cbegin(), group.cend(), [](const RecordingSource &item) {
        return item.kind() != RecordingSource::Kind::local;
    });
    return notLocal != group.cend() ? *notLocal : group.first();
}

} // namespace

Recording LibraryMerge::paired(const Recording &local, const RemoteRecording &room)
{
    Recording recording;
    recording.id = local.id;
    recording.chatId = room.chatId;
    recording.fileName = local.fileName;
    recording.chatTitle = room.chatTitle;
    recording.createdAt = local.createdAt;
    recording.duration = local.duration;
    recording.fileSize = local.fileSize;
    recording.transcription = local.transcription;
    recording.taskId = room.taskId;
    recording.termId = room.termId;
    return recording;
}

Recording LibraryMerge::asLocal(const RemoteRecording &room)
{
    Recording recording;
    recording.id = room.id;
    recording.chatId = room.chatId;
    recording.fileName = room.fileName;
    recording.chatTitle = room.chatTitle.value_or(room.fileName);
    recording.createdAt = room.timestamp.toDateTime();
    recording.duration = room.duration;
    recording.fileSize = 0;
    recording.transcription = room.transcription;
    recording.taskId = room.taskId;
    recording.termId = room.termId;
    return recording;
}

QDateTime LibraryMerge::listingDate(const RecordingSource &item)
{
    if (const Recording *local = item.asLocal())
        return local->createdAt;
    if (const RemoteRecording *remote = item.asRemote())
        return remote->timestamp.toDateTime();
    return item.asDocument()->timestamp.toDateTime();
}

QList<RecordingSource> LibraryMerge::merge(const QList<Recording> &local, const QList<RemoteRecording> &remote,
                                           const QSet<QString> &presentFileNames)
{
    const QHash<QString, const RemoteRecording *> rooms = firstRoomById(remote);
    QList<RecordingSource> candidates;
    candidates.reserve(local.size() + remote.size());
    for (const Recording &recording : local) {
        const RemoteRecording *room = rooms.value(recording.id);
        candidates.append(RecordingSource::local(room ? paired(recording, *room) : recording));
    }
    for (const RemoteRecording &room : remote)
        candidates.append(RecordingSource::remote(room));

    // Groups in order of first appearance, local items before cloud items.
    QList<QString> ids;
    QHash<QString, QList<RecordingSource>> groups;
    for (const RecordingSource &item : candidates) {
        QList<RecordingSource> &group = groups[item.id()];
        if (group.isEmpty())
            ids.append(item.id());
        group.append(item);
    }
    QList<RecordingSource> chosen;
    chosen.reserve(ids.size());
    for (const QString &id : ids)
        chosen.append(choose(groups.value(id), presentFileNames));
    return newestFirst(chosen);
}

} // namespace quorvel
