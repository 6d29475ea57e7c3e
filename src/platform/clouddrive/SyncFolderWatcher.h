#pragma once

#include "platform/files/OpenFolder.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvel {

class ClockTimer;
class SyncFolder;

// Watches the recordings folder of the sync folder and reports its audio
// files (".mp3", ".m4a" and ".wav", as written) after each burst of
// changes: the events of one burst (a sync client writing a file, renaming
// it, touching its folder) wait `debounceInterval` on the application's
// clock and make one report. It follows the sync folder: a folder that
// becomes available is watched and reported at once; one that goes away is
// dropped; one replaced by another (moved away and made anew) is reported
// and the new one watched. A chosen folder that is unavailable (a drive
// or share away, which no change event announces when it comes back) is
// looked at every `returnLookInterval` on the clock until it is back.
// Main thread only; the folder is listed off it.
class SyncFolderWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceInterval{500};
    static constexpr std::chrono::seconds returnLookInterval{5};

    // `folder` outlives the watcher.
    explicit SyncFolderWatcher(SyncFolder &folder, QObject *parent = nullptr);

    // Watches the folder as it is now (again, when it already did) and
    // reports it after the debounce.
    void start();
    bool isWatching() const { return !m_watcher.directories().isEmpty(); }
    // Reports after `delay` whether or not anything changed: a file still
    // being written makes no event when its writer stops.
    void lookAgainIn(std::chrono::milliseconds delay);

    static bool isReportedFile(const QString &name);

signals:
    // The folder's audio files, by name, after a burst of changes.
    void updated(const QStringList &audioFiles);

private:
    void watchCurrentFolder();
    // Watches the recordings folder and the folders above it; false when
    // the folder cannot be used.
    bool watchPaths();
    void handleChange(const QString &path);
    void scheduleReport();
    void report();

    SyncFolder &m_folder;
    QFileSystemWatcher m_watcher;
    ClockTimer *m_debounce = nullptr;
    ClockTimer *m_lookAgain = nullptr;
    ClockTimer *m_lookForReturn = nullptr;
    // The recordings folder the last listing found; none before one.
    std::optional<OpenFolder::Identity> m_watchedFolder;
    // Whether the next report is due whatever its listing finds.
    bool m_recordingsChanged = true;
};

} // namespace quorvel
