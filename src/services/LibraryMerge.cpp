#include "LibraryMerge.h"

#include "platform/files/FileManager.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// What the merge knows of one recording id while it walks the items, local
// recordings first, then rooms. The chosen item is only pointed at: it is
// built once, after sorting, so a library of thousands copies no record it
// drops.
struct Slot
{
    // The first room of the id: a chosen local recording takes its chat,
    // title, group and term.
    const RemoteRecording *firstRoom = nullptr;
    const Recording *local = nullptr;
    const RemoteRecording *remote = nullptr;
    // An item whose file is in the folder was found: nothing later replaces
    // it, and a chosen room then becomes a local recording.
    bool inFolder = false;
    qint64 date = 0;
};

// Slots in order of first appearance, found by id with one lookup each.
class Slots
{
public:
    explicit Slots(qsizetype capacity)
    {
        m_indexById.reserve(capacity);
        m_slots.reserve(size_t(capacity));
    }

    Slot &of(const QString &id)
    {
        // Index + 1, so the 0 a new entry starts with means "none yet".
        size_t &entry = m_indexById[id];
        if (entry == 0) {
            m_slots.emplace_back();
            entry = m_slots.size();
        }
        return m_slots[entry - 1];
    }

    std::vector<Slot> &all() { return m_slots; }

private:
    QHash<QString, size_t> m_indexById;
    std::vector<Slot> m_slots;
};

void takeLocal(Slot &slot, const Recording &recording, const QSet<QString> &presentFileNames)
{
    if (slot.inFolder)
        return;
    if (presentFileNames.contains(recording.fileName)) {
        slot.local = &recording;
        slot.inFolder = true;
    } else if (!slot.local) {
        slot.local = &recording;
    }
}

// The local recording that each file of the folder is, by file name.
using FileOwners = QHash<QString, QString>;

void takeRoom(Slot &slot, const RemoteRecording &room, const QSet<QString> &presentFileNames, const FileOwners &owners)
{
    if (!slot.firstRoom)
        slot.firstRoom = &room;
    if (slot.inFolder)
        return;
    // A shared room is written by someone else: only an id that is a plain
    // file name may become a recording of this machine, whose id later
    // builds paths in the recordings folder. A file that is another
    // recording (an import under the name of one deleted elsewhere, another
    // user's file name) is never this room's.
    const auto owner = owners.constFind(room.fileName);
    const bool fileIsTheRooms = owner == owners.cend() || *owner == room.id;
    if (presentFileNames.contains(room.fileName) && fileIsTheRooms && FileManager::isPlainFileName(room.id)) {
        slot.remote = &room;
        slot.local = nullptr;
        slot.inFolder = true;
    } else if (!slot.remote) {
        // Without a file in the folder a cloud item stands before a local one.
        slot.remote = &room;
        slot.local = nullptr;
    }
}

qint64 msecsOf(const store::Timestamp &timestamp)
{
    return timestamp.seconds() * 1000 + timestamp.nanoseconds() / 1'000'000;
}

RecordingSource itemOf(const Slot &slot)
{
    if (slot.local)
        return RecordingSource::local(slot.firstRoom ? LibraryMerge::paired(*slot.local, *slot.firstRoom)
                                                     : *slot.local);
    if (slot.inFolder)
        return RecordingSource::local(LibraryMerge::asLocal(*slot.remote));
    return RecordingSource::remote(*slot.remote);
}

} // namespace

Recording LibraryMerge::paired(const Recording &local, const RemoteRecording &room)
{
    Recording recording;
    recording.id = local.id;
    recording.chatId = room.chatId;
    recording.fileName = local.fileName;
    // A room without a title yet leaves the one given on this computer.
    recording.chatTitle = room.chatTitle ? room.chatTitle : local.chatTitle;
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

QList<RecordingSource> LibraryMerge::merge(const QList<Recording> &local, const QList<RemoteRecording> &remote,
                                           const QSet<QString> &presentFileNames)
{
    Slots byId(local.size() + remote.size());
    FileOwners owners;
    owners.reserve(local.size());
    for (const Recording &recording : local) {
        takeLocal(byId.of(recording.id), recording, presentFileNames);
        owners.insert(recording.fileName, recording.id);
    }
    for (const RemoteRecording &room : remote)
        takeRoom(byId.of(room.id), room, presentFileNames, owners);

    // Newest first, stable for equal dates, so ids keep their order of first
    // appearance. A paired or cloud-made local recording keeps the date
    // the list shows: the local creation time, or the room's timestamp.
    std::vector<Slot> &chosen = byId.all();
    for (Slot &slot : chosen)
        slot.date = slot.local ? slot.local->createdAt.toMSecsSinceEpoch() : msecsOf(slot.remote->timestamp);
    std::stable_sort(chosen.begin(), chosen.end(), [](const Slot &a, const Slot &b) { return a.date > b.date; });
    QList<RecordingSource> items;
    items.reserve(qsizetype(chosen.size()));
    for (const Slot &slot : chosen)
        items.append(itemOf(slot));
    return items;
}

} // namespace quorvel
