#include "SyncFolderWatcher.h"

#include "SyncFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QPointer>

namespace quorvel {

namespace {

QStringList reportedFilesIn(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw AppError(errorDomain::syncFolder, -1, QStringLiteral("The folder is gone: ") + folder);
    // Others write into this folder: a link under an audio name is none of its
    // recordings, and listing it would look at whatever it points to.
    QStringList files;
    for (const QString &name : dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name)) {
        if (SyncFolderWatcher::isReportedFile(name))
            files.append(name);
    }
    return files;
}

auto listJob(QString folder)
{
    return [folder] { return reportedFilesIn(folder); };
}

QCoro::Task<> listAndReport(QPointer<SyncFolderWatcher> watcher, QPointer<SyncFolder> folder, QString path,
                            std::function<void(const QStringList &)> deliver)
{
    QStringList files;
    try {
        auto listing = runOffThread(listJob(path));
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
{
    m_debounce->setSingleShot(true);
    m_lookAgain->setSingleShot(true);
    connect(m_debounce, &ClockTimer::timeout, this, &SyncFolderWatcher::report);
    connect(m_lookAgain, &ClockTimer::timeout, this, &SyncFolderWatcher::scheduleReport);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SyncFolderWatcher::scheduleReport);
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
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    const std::optional<QString> folder = m_folder.recordingsFolder();
    if (!m_folder.isAvailable() || !folder)
        return;
    m_watcher.addPath(*folder);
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
    const std::optional<QString> folder = m_folder.recordingsFolder();
    if (!m_folder.isAvailable() || !folder)
        return;
    QPointer<SyncFolderWatcher> self(this);
    detached(listAndReport(self, &m_folder, *folder,
                           [self](const QStringList &files) {
                               ConsoleLog::write(QStringLiteral("Sync folder updated: %1 items").arg(files.size()));
                               emit self->updated(files);
                           }),
             QStringLiteral("Reading the sync folder"));
}

} // namespace quorvel
