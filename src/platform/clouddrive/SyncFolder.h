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
// is a state with a message, never a failure. Main thread only.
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

    // Reads the chosen folder from the preferences; the state is NotSet or
    // Checking until `refresh` has looked.
    explicit SyncFolder(QObject *parent = nullptr);

    // The chosen folder; empty when none is.
    QString chosenFolder() const { return m_chosenFolder; }
    State state() const { return m_state; }
    bool isAvailable() const { return m_state == State::Available; }
    // Why the folder is unavailable, for a person to act on; empty otherwise.
    QString problem() const { return m_problem; }

    // `<chosen>/Documents/Recordings`; none when no folder is chosen.
    std::optional<QString> recordingsFolder() const;
    // `<chosen>/Documents/Deleted Recordings`: one empty marker file per
    // recording deleted on one of the computers, so that no other computer
    // copies it back; none when no folder is chosen.
    std::optional<QString> deletionsFolder() const;
    // Whether `path` names a file inside the recordings folder of the sync folder.
    bool contains(const QString &path) const;

    // Stores `folder` as the chosen folder (an absolute path) and looks at it.
    QCoro::Task<> choose(QString folder);
    // Forgets the chosen folder; files already copied into it stay there.
    void stopSyncing();
    // Looks at the chosen folder off the main thread, creating its
    // recordings folder when it can, and publishes the state.
    QCoro::Task<> refresh();
    // A copy into or out of the folder failed: look again, so that a folder
    // that went away shows as unavailable.
    void reportTrouble();

    // The blocking check behind `refresh`: none when `folder` can be used
    // (its recordings and deletions folders now exist), else the problem.
    static std::optional<QString> examine(const QString &folder);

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
    // folder."; with Create::Yes missing parts are made.
    static OpenFolders open(const QString &folder, OpenFolder::Create create = OpenFolder::Create::No);

signals:
    // The chosen folder, its state or its problem changed.
    void changed();

private:
    void setState(State state, const QString &problem);

    QString m_chosenFolder;
    State m_state = State::NotSet;
    QString m_problem;
    quint64 m_generation = 0;
};

} // namespace quorvel
