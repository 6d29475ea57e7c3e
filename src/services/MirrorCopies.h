#pragma once

#include "MirrorCopy.h"

#include <QString>

#include <optional>

namespace quorvel {

// The records of which sync folder file is each recording's copy, kept in
// the preferences (one line of JSON) so that they outlive the app. A
// recording deleted here while the sync folder is away keeps its record
// apart until its copy is removed: a new recording given the same name
// meanwhile is another one. Recordings from before the records were kept
// have none; the next sync finds their copies by their bytes. Main thread only.
class MirrorCopies
{
public:
    static constexpr auto preferenceKey = "syncFolderCopies";

    // The copy of the recording `fileName` here; none when none is known.
    std::optional<MirrorCopy> copyOf(const QString &fileName) const;
    // The copy of the deleted recording `fileName` still to be removed.
    std::optional<MirrorCopy> deletedCopyOf(const QString &fileName) const;
    MirrorCopyMap copies() const { return load().copies; }
    MirrorCopyMap deletedCopies() const { return load().deleted; }

    void record(const QString &fileName, const MirrorCopy &copy);
    // Records `found` and forgets `lost` and the deleted recordings' copies
    // `removed`, in one write.
    void update(const MirrorCopyMap &found, const QStringList &lost, const QStringList &removed);
    // The recording `fileName` was deleted here: its record waits for the
    // removal of its copy.
    void markDeleted(const QString &fileName);
    // The deleted recording's copy is gone from the sync folder.
    void forgetDeleted(const QString &fileName) { update({}, {}, {fileName}); }

private:
    struct Records
    {
        MirrorCopyMap copies;
        MirrorCopyMap deleted;
    };
    static Records load();
    static void save(const Records &records);
};

} // namespace quorvel
