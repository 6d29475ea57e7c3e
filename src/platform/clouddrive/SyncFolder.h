#pragma once

#include "platform/files/OpenFolder.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// The folder the user chose for their recordings to be mirrored into: a
// folder a sync client of their own (Nextcloud, Syncthing, a network share)
// keeps in step with their other computers. The choice is a preference; the
// recordings go to `Documents/Recordings` inside it.
//
// It is "available" when it is set, exists and can be written to. Whether
// it is can change at any moment (a drive unplugged, a share gone), so every
// check runs off the main thread, and a folder that is missing or read-only
// is a state with a message, never a failure.
//
// The folder is the one the user chose, not whatever its name leads to
// later: its identity (device and inode) is remembered when it is chosen,
// and a mark file is left in it, as sync apps mark their folders. A name
// that now leads elsewhere (swapped for a link or another folder) makes it
// unavailable until it is chosen again; a missing mark means the drive or
// share it is on is not there (an empty mount point stays behind), and
// nothing is ever made in its place. Main thread only.
class SyncFolder : public QObject
{
    Q_OBJECT
public:
    enum class State {
        NotSet,      // no folder chosen: recordings stay on this computer only
        Checking,    // chosen, not looked at yet
        Available,   // set, existing and writable
        Unavailable, // set, but missing or read-only; `problem` says which
    };
    Q_ENUM(State)

    static constexpr auto folderKey = "syncFolderPath";
    // "<device>:<inode>" of the chosen folder.
    static constexpr auto identityKey = "syncFolderIdentity";
    // The mark left in the chosen folder.
    static constexpr auto markName = ".quorvel-sync-folder";

    // Reads the chosen folder from the preferences; the state is NotSet or
    // Checking until `refresh` has looked.
    explicit SyncFolder(QObject *parent = nullptr);

    // The chosen folder; empty when none is.
    QString chosenFolder() const { return m_chosenFolder; }
    // Which folder it is; none before it was first found usable.
    std::optional<OpenFolder::Identity> identity() const { return m_identity; }
    State state() const { return m_state; }
    bool isAvailable() const { return m_state == State::Available; }
    // Why the folder is unavailable, for a person to act on; empty otherwise.
    QString problem() const { return m_problem; }
    // What the last sync could not do in a usable folder, for a person to
    // act on (files whose names are not UTF-8); empty when nothing.
    QString notice() const { return m_notice; }
    void setNotice(const QString &notice);

    // `<chosen>/Documents/Recordings`; none when no folder is chosen.
    std::optional<QString> recordingsFolder() const;
    // `<chosen>/Documents/Deleted Recordings`: one empty marker file per
    // recording deleted on one of the computers, so that no other computer
    // copies it back; none when no folder is chosen.
    std::optional<QString> deletionsFolder() const;
    // Whether `path` names a file inside the recordings folder of the sync folder.
    bool contains(const QString &path) const;

    // Stores `folder` as the chosen folder (an absolute path), looks at it,
    // and when it can be used makes its parts, marks it and remembers which
    // folder it is. Choosing the same path again takes the folder now there.
    QCoro::Task<> choose(QString folder);
    // Forgets the chosen folder; files already copied into it stay there.
    void stopSyncing();
    // Looks at the chosen folder off the main thread, creating its
    // recordings folder when it can, and publishes the state.
    QCoro::Task<> refresh();
    // A copy into or out of the folder failed: look again, so that a folder
    // that went away shows as unavailable.
    void reportTrouble();

    // The blocking check behind `refresh` and `choose`: the problem of
    // `folder`, or its identity when it can be used (its recordings and
    // deletions folders now exist). `chosen` is the identity it was chosen
    // with: it must still be that folder and hold its mark. Without one,
    // `Look::Choosing` makes its parts and marks it; `Look::Again` (a folder
    // chosen before marks were left) marks it only when it holds its
    // `Documents/Recordings` already.
    enum class Look { Choosing, Again };
    struct Examination
    {
        std::optional<QString> problem;
        OpenFolder::Identity identity;
    };
    static Examination examine(const QString &folder, std::optional<OpenFolder::Identity> chosen, Look look);

    // The recordings and deletions folders of the sync folder `folder`,
    // held open for one job. Others write into the sync folder and can
    // put a link at any of its parts, or swap one in while the app runs:
    // `Documents` and each of the two are opened one name at a time, never
    // through a link, and the job then works only relative to them.
    struct OpenFolders
    {
        OpenFolder recordings;
        OpenFolder deletions;
    };
    // Blocking. Throws AppError (domain "SyncFolder") with the reason the
    // folder cannot be used, e.g. "<folder>/Documents is a link, not a
    // folder."; with Create::Yes a missing recordings or deletions folder
    // is made, never `Documents`. With `chosen`, the folder must still be
    // the one chosen and hold its mark.
    static OpenFolders open(const QString &folder, std::optional<OpenFolder::Identity> chosen,
                            OpenFolder::Create create = OpenFolder::Create::No);

signals:
    // The chosen folder, its state or its problem changed.
    void changed();

private:
    QCoro::Task<> look(Look look);
    void setState(State state, const QString &problem);
    void rememberIdentity(const OpenFolder::Identity &identity);

    QString m_chosenFolder;
    std::optional<OpenFolder::Identity> m_identity;
    State m_state = State::NotSet;
    QString m_problem;
    QString m_notice;
    quint64 m_generation = 0;
};

} // namespace quorvel
