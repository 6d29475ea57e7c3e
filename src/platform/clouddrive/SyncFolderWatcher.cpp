#include "SyncFolderWatcher.h"

#include "SyncFolder.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace quorvel {

namespace {

struct WatchedListing
{
    QStringList files;
    OpenFolder::Identity folder;
};

// The reported files of the recordings folder of the sync folder `folder`.
WatchedListing reportedFilesIn(const QString &folder, std::optional<OpenFolder::Identity> chosen)
{
    // Others write into this folder: a link at any part of the way fails,
    // and a link under an audio name is none of its recordings.
    const SyncFolder::OpenFolders opened = SyncFolder::open(folder, chosen);
    WatchedListing listing{{}, opened.recordings.identity()};
    for (const QString &name : opened.recordings.list(FileManager::HiddenFiles::Skip)) {
        if (SyncFolderWatcher::isReportedFile(name) && FileManager::regularFile(opened.recordings, name))
            listing.files.append(name);
    }
    return listing;
}

auto listJob(QString folder, std::optional<OpenFolder::Identity> chosen)
{
    return [=] { return reportedFilesIn(folder, chosen); };
}

QCoro::Task<> listAndReport(QPointer<SyncFolderWatcher> watcher, QPointer<SyncFolder> folder, QString path,
                            std::function<void(const WatchedListing &)> deliver)
{
    WatchedListing files;
    try {
        auto listing = runOffThread(listJob(path, folder ? folder->identity() : std::nullopt));
        files = co_await std::move(listing);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ Sync folder cannot be read: ") + error.description());
        if (folder)
            folder->reportTrouble();
        co_return;
    }
    if (watcher)
        deliver(files);
}

} // namespace

SyncFolderWatcher::SyncFolderWatcher(SyncFolder &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_debounce(Environment::current().clock().createTimer(this))
    , m_lookAgain(Environment::current().clock().createTimer(this))
    , m_lookForReturn(Environment::current().clock().createTimer(this))
{
    m_debounce->setSingleShot(true);
    m_lookAgain->setSingleShot(true);
    connect(m_lookForReturn, &ClockTimer::timeout, this,
            [this] { detached(m_folder.refresh(), QStringLiteral("Looking for the sync folder")); });
    connect(m_debounce, &ClockTimer::timeout, this, &SyncFolderWatcher::report);
    connect(m_lookAgain, &ClockTimer::timeout, this, [this] {
        m_recordingsChanged = true;
        scheduleReport();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SyncFolderWatcher::handleChange);
}

bool SyncFolderWatcher::isReportedFile(const QString &name)
{
    return name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".m4a"))
        || name.endsWith(QLatin1String(".wav"));
}

void SyncFolderWatcher::start()
{
    // A second start replaces the first: one watch, one set of connections.
    disconnect(&m_folder, &SyncFolder::changed, this, nullptr);
    connect(&m_folder, &SyncFolder::changed, this, &SyncFolderWatcher::watchCurrentFolder);
    watchCurrentFolder();
    ConsoleLog::write(QStringLiteral("Sync folder watcher started"));
}

void SyncFolderWatcher::watchCurrentFolder()
{
    m_watchedFolder.reset();
    m_recordingsChanged = true;
    const bool away = !m_folder.chosenFolder().isEmpty() && !m_folder.isAvailable();
    if (!away)
        m_lookForReturn->stop();
    else if (!m_lookForReturn->isActive())
        m_lookForReturn->start(returnLookInterval);
    if (watchPaths())
        scheduleReport();
}

bool SyncFolderWatcher::watchPaths()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    const std::optional<QString> folder = m_folder.recordingsFolder();
    if (!m_folder.isAvailable() || !folder)
        return false;
    // A watch stays on the folder it was set on, wherever that is moved.
    // The folders above are watched too, so that one replaced (moved away
    // and made anew, or swapped for a link) is noticed.
    m_watcher.addPaths({m_folder.chosenFolder(), QFileInfo(*folder).path(), *folder});
    return true;
}

void SyncFolderWatcher::handleChange(const QString &path)
{
    // A change above is looked at, but reported only when the recordings
    // folder is another one now: the folders above may be busy with files
    // that are none of the recordings.
    if (path == m_folder.recordingsFolder())
        m_recordingsChanged = true;
    scheduleReport();
}

void SyncFolderWatcher::lookAgainIn(std::chrono::milliseconds delay)
{
    if (!m_lookAgain->isActive())
        m_lookAgain->start(delay);
}

void SyncFolderWatcher::scheduleReport()
{
    // The first event of a burst starts the wait; the rest join it.
    if (!m_debounce->isActive())
        m_debounce->start(debounceInterval);
}

void SyncFolderWatcher::report()
{
    if (!m_folder.isAvailable())
        return;
    const bool recordingsChanged = std::exchange(m_recordingsChanged, false);
    QPointer<SyncFolderWatcher> self(this);
    detached(listAndReport(self, &m_folder, m_folder.chosenFolder(),
                           [self, recordingsChanged](const WatchedListing &listing) {
                               const bool replaced = self->m_watchedFolder && *self->m_watchedFolder != listing.folder;
                               self->m_watchedFolder = listing.folder;
                               // The new folder is watched in the old one's place.
                               if (replaced)
                                   self->watchPaths();
                               if (!recordingsChanged && !replaced)
                                   return;
                               ConsoleLog::write(
                                   QStringLiteral("Sync folder updated: %1 items").arg(listing.files.size()));
                               emit self->updated(listing.files);
                           }),
             QStringLiteral("Reading the sync folder"));
}

} // namespace quorvel

#include "moc_SyncFolderWatcher.cpp"
