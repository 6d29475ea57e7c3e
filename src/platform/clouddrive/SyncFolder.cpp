/*
 * Keeps the user's choice of a sync folder in the preferences and works out whether it can be
 * used. Choosing, refreshing and reported trouble all go through look(), which runs examine() off
 * the main thread and turns its result into the state and problem shown to the user. The first
 * successful look at a choice stores the folder's device and inode and leaves a mark file in it;
 * later looks demand both, so that an empty mount point or a redirected path is not mistaken for
 * the chosen folder. A generation counter discards the results of outdated looks.
 */
#include "SyncFolder.h"

#include "platform/files/FileManager.h"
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
    // For "/mnt/s" this is "/mnt/s/Documents/Recordings".
    return folder + QLatin1Char('/') + syncDocumentsName + QLatin1Char('/') + syncRecordingsName;
}

QString deletionsFolderIn(const QString &folder)
{
    return folder + QLatin1Char('/') + syncDocumentsName + QLatin1Char('/') + syncDeletionsName;
}

QString cannotWriteToSyncPart(const QString &folder, const QString &part)
{
    // The part is named relative to the sync folder, e.g. "Documents/Recordings" for
    // "/mnt/s/Documents/Recordings".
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
        // The original code is kept because examine() tells a missing part (ENOENT) from other
        // failures by it.
        throw AppError(errorDomain::syncFolder, error.code(), reason);
    }
}

auto examineJob(QString folder, std::optional<OpenFolder::Identity> chosen, SyncFolder::Look look)
{
    // Everything is captured by value, so the job touches no member of the SyncFolder while it
    // runs on another thread.
    return [=] { return SyncFolder::examine(folder, chosen, look); };
}

std::optional<OpenFolder::Identity> storedIdentity()
{
    // Reads what rememberIdentity() wrote: "2049:131" gives device 2049 and inode 131. A missing
    // preference splits into a single empty part, and like any malformed text it gives none, which
    // makes the folder count as one whose identity is not yet known.
    const QStringList parts = Environment::current()
                                  .preferences()
                                  .stringValue(QLatin1String(SyncFolder::identityKey))
                                  .value_or(QString())
                                  .split(QLatin1Char(':'));
    bool deviceRead = false;
    bool inodeRead = false;
    if (parts.size() != 2)
        return std::nullopt;
    const OpenFolder::Identity identity{parts[0].toULongLong(&deviceRead), parts[1].toULongLong(&inodeRead)};
    if (!deviceRead || !inodeRead)
        return std::nullopt;
    return identity;
}

QString notThere(const QString &folder)
{
    return localized(QStringLiteral("The sync folder %1 is not there. Connect the drive or share it is on, "
                                    "or choose another folder."))
        .arg(folder);
}

// Whether the name `folder` leads to the folder the user chose, marked as
// theirs; the problem otherwise.
std::optional<QString> problemWithChosen(const OpenFolder &root, const OpenFolder::Identity &chosen)
{
    // Identity and mark must both hold. A marked folder with another inode is a different folder,
    // and the right inode without its mark is not accepted either.
    const bool marked = FileManager::entryExists(root, QLatin1String(SyncFolder::markName));
    if (root.identity() == chosen && marked)
        return std::nullopt;
    if (!marked && !QFileInfo(root.path()).isSymLink())
        return notThere(root.path()); // e.g. the empty mount point of a drive that went away
    return localized(QStringLiteral("%1 now leads to another folder than the one chosen. "
                                    "Choose the sync folder again to use it."))
        .arg(root.path());
}

} // namespace

// Only loads the preferences: a saved folder stays in Checking until a look at it finishes. A
// stored identity without a folder is ignored.
SyncFolder::SyncFolder(QObject *parent)
    : QObject(parent)
    , m_chosenFolder(Environment::current().preferences().stringValue(QLatin1String(folderKey)).value_or(QString()))
    , m_identity(m_chosenFolder.isEmpty() ? std::nullopt : storedIdentity())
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
    // Compares paths as text and accepts only direct children: "Recordings/a.m4a" is contained,
    // "Recordings/old/a.m4a" is not.
    const std::optional<QString> folder = recordingsFolder();
    return folder && QFileInfo(path).absolutePath() == QDir::cleanPath(*folder);
}

QCoro::Task<> SyncFolder::choose(QString folder)
{
    // Makes the path absolute and tidy, so that "/mnt/s/" and "/mnt/s" compare as the same choice
    // below.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // The old identity goes even when the same path is chosen again; this is how the user accepts
    // a different folder that now stands there.
    Environment::current().preferences().remove(QLatin1String(identityKey));
    m_identity.reset();
    m_notice.clear();
    if (folder != m_chosenFolder) {
        Environment::current().preferences().setValue(QLatin1String(folderKey), folder);
        m_chosenFolder = folder;
        m_state = State::Checking;
        m_problem.clear();
        emit changed();
    }
    auto looking = look(Look::Choosing);
    co_await std::move(looking);
}

void SyncFolder::stopSyncing()
{
    if (m_chosenFolder.isEmpty())
        return;
    Environment::current().preferences().remove(QLatin1String(folderKey));
    Environment::current().preferences().remove(QLatin1String(identityKey));
    m_chosenFolder.clear();
    m_identity.reset();
    m_notice.clear();
    ++m_generation; // a look still running reports on a folder no longer chosen
    m_state = State::NotSet;
    m_problem.clear();
    emit changed();
}

QCoro::Task<> SyncFolder::refresh()
{
    auto looking = look(Look::Again);
    co_await std::move(looking);
}

QCoro::Task<> SyncFolder::look(Look look)
{
    if (m_chosenFolder.isEmpty())
        co_return;
    // The object may be destroyed while the worker looks. After the wait `self` has to be tested
    // before m_generation, which is itself a member.
    QPointer<SyncFolder> self(this);
    const quint64 generation = ++m_generation;
    auto examining = runOffThread(examineJob(m_chosenFolder, m_identity, look));
    const Examination examination = co_await std::move(examining);
    // Only the newest look at the folder chosen now counts.
    if (!self || generation != m_generation)
        co_return;
    if (examination.problem) {
        setState(State::Unavailable, *examination.problem);
        co_return;
    }
    // Set only by the first success after a choice; a later look never replaces a known identity
    // but is checked against it.
    if (!m_identity)
        rememberIdentity(examination.identity);
    setState(State::Available, {});
}

void SyncFolder::rememberIdentity(const OpenFolder::Identity &identity)
{
    m_identity = identity;
    Environment::current().preferences().setValue(QLatin1String(identityKey),
                                                  QStringLiteral("%1:%2").arg(identity.device).arg(identity.inode));
}

void SyncFolder::reportTrouble()
{
    // The caller does not wait for the look; its outcome arrives through changed().
    detached(refresh(), QStringLiteral("Looking at the sync folder"));
}

SyncFolder::Examination SyncFolder::examine(const QString &folder, std::optional<OpenFolder::Identity> chosen,
                                            Look look)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return {notThere(folder), {}};
    if (!info.isDir())
        return {localized(QStringLiteral("%1 is not a folder.")).arg(folder), {}};
    // Creating entries in a folder needs write permission, and reaching them needs search
    // permission.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return {localized(QStringLiteral("The sync folder %1 cannot be written to.")).arg(folder), {}};
    try {
        const OpenFolder root = openSyncFolderPart([&] { return OpenFolder::open(folder); }, folder, folder);
        const OpenFolder::Identity identity = root.identity();
        const bool marked = FileManager::entryExists(root, QLatin1String(markName));
        // Only a fresh choice creates the documents folder. A repeated look must not, or it would
        // fill the empty mount point of an absent drive with new folders.
        if (!chosen && look == Look::Choosing) {
            openSyncFolderPart([&] { return root.child(syncDocumentsName, OpenFolder::Create::Yes); }, folder,
                               root.pathOf(syncDocumentsName));
        } else if (!chosen && !marked) {
            // Chosen before marks were left: its own recordings folder says
            // it is the folder, not a bare mount point left behind.
            open(folder, std::nullopt);
        }
        // The folder has passed its checks by now or is checked against `chosen` inside open(), so
        // missing recordings and deletions folders may be created.
        const OpenFolders opened = open(folder, chosen, OpenFolder::Create::Yes);
        for (const OpenFolder *needed : {&opened.recordings, &opened.deletions}) {
            // Asks about the folder that was opened, through its descriptor, rather than whatever
            // its path leads to now.
            if (::faccessat(needed->descriptor(), ".", W_OK | X_OK, 0) != 0)
                return {cannotWriteToSyncPart(folder, needed->path()), {}};
        }
        // Marking comes last, so a folder whose parts cannot be opened or written to gets no mark
        // from this look.
        if (!marked)
            FileManager::createEmptyFile(root, QLatin1String(markName));
        return {std::nullopt, identity};
    } catch (const AppError &error) {
        // With no identity to compare, a missing part in a repeated look suggests that the drive
        // is away, so the whole folder is reported as not there. A fresh choice keeps the message
        // naming the part.
        if (!chosen && look == Look::Again && error.code() == ENOENT)
            return {notThere(folder), {}};
        return {error.description(), {}};
    }
}

SyncFolder::OpenFolders SyncFolder::open(const QString &folder, std::optional<OpenFolder::Identity> chosen,
                                         OpenFolder::Create create)
{
    const OpenFolder root = openSyncFolderPart([&] { return OpenFolder::open(folder); }, folder, folder);
    if (chosen) {
        // Has to come before the parts are opened, since those steps may create folders in the
        // wrong place.
        if (const std::optional<QString> problem = problemWithChosen(root, *chosen))
            throw AppError(errorDomain::syncFolder, ENOENT, *problem);
    }
    const OpenFolder documents =
        openSyncFolderPart([&] { return root.child(syncDocumentsName); }, folder, root.pathOf(syncDocumentsName));
    // `create` applies to the two innermost folders only, not to the documents folder above them.
    auto below = [&](const QString &name) {
        return openSyncFolderPart([&] { return documents.child(name, create); }, folder, documents.pathOf(name));
    };
    return OpenFolders{below(syncRecordingsName), below(syncDeletionsName)};
}

void SyncFolder::setNotice(const QString &notice)
{
    // Repeating the same notice neither logs nor signals; clearing one signals without a log line.
    if (!assignIfChanged(m_notice, notice))
        return;
    if (!notice.isEmpty())
        ConsoleLog::write(QStringLiteral("⚠️ Sync folder: ") + notice);
    emit changed();
}

void SyncFolder::setState(State state, const QString &problem)
{
    // Both assignments are made before the results are combined: joined directly with ||, a
    // changed state would skip storing the problem.
    const bool stateChanged = assignIfChanged(m_state, state);
    const bool problemChanged = assignIfChanged(m_problem, problem);
    if (problemChanged && !problem.isEmpty())
        ConsoleLog::write(QStringLiteral("⚠️ Sync folder unavailable: ") + problem);
    if (stateChanged || problemChanged)
        emit changed();
}

} // namespace quorvel

#include "moc_SyncFolder.cpp"
