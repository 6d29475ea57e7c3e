#include "SyncFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {

const QString syncDocumentsName = QStringLiteral("Documents");
const QString syncRecordingsName = QStringLiteral("Recordings");
const QString syncDeletionsName = QStringLiteral("Deleted Recordings");

QString recordingsFolderIn(const QString &folder)
{
    return folder + QLatin1Char('/') + syncDocumentsName + QLatin1Char('/') + syncRecordingsName;
}

QString deletionsFolderIn(const QString &folder)
{
    return folder + QLatin1Char('/') + syncDocumentsName + QLatin1Char('/') + syncDeletionsName;
}

QString cannotWriteToSyncPart(const QString &folder, const QString &part)
{
    return localized(QStringLiteral("The folder %1 in the sync folder cannot be written to."))
        .arg(QDir(folder).relativeFilePath(part));
}

// Opens one part of the sync folder `folder` at `path`, saying in the
// failure why a person cannot use the folder.
template<typename Opening>
OpenFolder openSyncFolderPart(Opening opening, const QString &folder, const QString &path)
{
    try {
        return opening();
    } catch (const AppError &error) {
        QString reason;
        switch (error.code()) {
        case ELOOP:
            // A link there would lead every copy, listing and deletion somewhere else.
            reason = localized(QStringLiteral("%1 is a link, not a folder.")).arg(path);
            break;
        case ENOTDIR:
            reason = localized(QStringLiteral("%1 is not a folder.")).arg(path);
            break;
        case ENOENT:
            reason = localized(QStringLiteral("%1 is not there.")).arg(path);
            break;
        default:
            reason = cannotWriteToSyncPart(folder, path);
        }
        throw AppError(errorDomain::syncFolder, error.code(), reason);
    }
}

auto examineJob(QString folder)
{
    return [folder] { return SyncFolder::examine(folder); };
}

} // namespace

SyncFolder::SyncFolder(QObject *parent)
    : QObject(parent)
    , m_chosenFolder(Environment::current().preferences().stringValue(QLatin1String(folderKey)).value_or(QString()))
    , m_state(m_chosenFolder.isEmpty() ? State::NotSet : State::Checking)
{
}

std::optional<QString> SyncFolder::recordingsFolder() const
{
    if (m_chosenFolder.isEmpty())
        return std::nullopt;
    return recordingsFolderIn(m_chosenFolder);
}

std::optional<QString> SyncFolder::deletionsFolder() const
{
    if (m_chosenFolder.isEmpty())
        return std::nullopt;
    return deletionsFolderIn(m_chosenFolder);
}

bool SyncFolder::contains(const QString &path) const
{
    const std::optional<QString> folder = recordingsFolder();
    return folder && QFileInfo(path).absolutePath() == QDir::cleanPath(*folder);
}

QCoro::Task<> SyncFolder::choose(QString folder)
{
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (folder != m_chosenFolder) {
        Environment::current().preferences().setValue(QLatin1String(folderKey), folder);
        m_chosenFolder = folder;
        m_state = State::Checking;
        m_problem.clear();
        emit changed();
    }
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

void SyncFolder::stopSyncing()
{
    if (m_chosenFolder.isEmpty())
        return;
    Environment::current().preferences().remove(QLatin1String(folderKey));
    m_chosenFolder.clear();
    ++m_generation; // a look still running reports on a folder no longer chosen
    m_state = State::NotSet;
    m_problem.clear();
    emit changed();
}

QCoro::Task<> SyncFolder::refresh()
{
    if (m_chosenFolder.isEmpty())
        co_return;
    QPointer<SyncFolder> self(this);
    const quint64 generation = ++m_generation;
    auto examining = runOffThread(examineJob(m_chosenFolder));
    const std::optional<QString> problem = co_await std::move(examining);
    // Only the newest look at the folder chosen now counts.
    if (!self || generation != m_generation)
        co_return;
    if (problem)
        setState(State::Unavailable, *problem);
    else
        setState(State::Available, {});
}

void SyncFolder::reportTrouble()
{
    detached(refresh(), QStringLiteral("Looking at the sync folder"));
}

std::optional<QString> SyncFolder::examine(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return localized(QStringLiteral("The sync folder %1 is not there. Connect the drive or share it is on, "
                                        "or choose another folder."))
            .arg(folder);
    if (!info.isDir())
        return localized(QStringLiteral("%1 is not a folder.")).arg(folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return localized(QStringLiteral("The sync folder %1 cannot be written to.")).arg(folder);
    try {
        const OpenFolders opened = open(folder, OpenFolder::Create::Yes);
        for (const OpenFolder *needed : {&opened.recordings, &opened.deletions}) {
            if (::faccessat(needed->descriptor(), ".", W_OK | X_OK, 0) != 0)
                return cannotWriteToSyncPart(folder, needed->path());
        }
    } catch (const AppError &error) {
        return error.description();
    }
    return std::nullopt;
}

SyncFolder::OpenFolders SyncFolder::open(const QString &folder, OpenFolder::Create create)
{
    const OpenFolder root = openSyncFolderPart([&] { return OpenFolder::open(folder); }, folder, folder);
    const OpenFolder documents = openSyncFolderPart([&] { return root.child(syncDocumentsName, create); }, folder,
                                                    root.pathOf(syncDocumentsName));
    auto below = [&](const QString &name) {
        return openSyncFolderPart([&] { return documents.child(name, create); }, folder, documents.pathOf(name));
    };
    return OpenFolders{below(syncRecordingsName), below(syncDeletionsName)};
}

void SyncFolder::setState(State state, const QString &problem)
{
    const bool stateChanged = assignIfChanged(m_state, state);
    const bool problemChanged = assignIfChanged(m_problem, problem);
    if (problemChanged && !problem.isEmpty())
        ConsoleLog::write(QStringLiteral("⚠️ Sync folder unavailable: ") + problem);
    if (stateChanged || problemChanged)
        emit changed();
}

} // namespace quorvel

#include "moc_SyncFolder.cpp"
