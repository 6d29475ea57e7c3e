/*
 * Presents the sync folder to the settings view as texts and flags, and passes the user's choices
 * back to it. No folder state is stored here: the getters ask the SyncFolder of the current
 * services anew, and its changed signal is forwarded as folderChanged so that bindings read again.
 * Both ways of choosing end in useFolder, which hands the path to the SyncFolder and, once that
 * reports it available, has the recordings set up.
 */
#include "SyncFolderSettingsModel.h"

#include "app/components/TypedPath.h"
#include "app/shell/AppServices.h"

#include "platform/clouddrive/SyncFolder.h"
#include "platform/system/Detached.h"
#include "platform/system/Localization.h"

#include <QDir>

namespace quorvel {

SyncFolderSettingsModel::SyncFolderSettingsModel(QObject *parent)
    : QObject(parent)
{
}

void SyncFolderSettingsModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    // Without this, a change in the former services' folder would still make the view read again.
    if (m_services)
        disconnect(&m_services->syncFolder(), nullptr, this, nullptr);
    m_services = services;
    if (m_services)
        connect(&m_services->syncFolder(), &SyncFolder::changed, this, &SyncFolderSettingsModel::folderChanged);
    emit servicesChanged();
    // The folder properties are derived from the services, so they have to be read again too.
    emit folderChanged();
}

SyncFolder *SyncFolderSettingsModel::folder() const
{
    return m_services ? &m_services->syncFolder() : nullptr;
}

bool SyncFolderSettingsModel::isSet() const
{
    // Checking and Unavailable count as set: a folder that cannot be used right now still shows
    // its path and "Change…".
    return folder() && folder()->state() != SyncFolder::State::NotSet;
}

bool SyncFolderSettingsModel::isAvailable() const
{
    return folder() && folder()->isAvailable();
}

bool SyncFolderSettingsModel::isUnavailable() const
{
    return folder() && folder()->state() == SyncFolder::State::Unavailable;
}

QString SyncFolderSettingsModel::folderText() const
{
    return isSet() ? QDir::toNativeSeparators(folder()->chosenFolder()) : localized(QStringLiteral("Not set"));
}

QUrl SyncFolderSettingsModel::folderUrl() const
{
    return QUrl::fromLocalFile(isSet() ? folder()->chosenFolder() : QDir::homePath());
}

QString SyncFolderSettingsModel::stateText() const
{
    // Without services the text is the same as for no folder.
    switch (folder() ? folder()->state() : SyncFolder::State::NotSet) {
    case SyncFolder::State::NotSet:
        return localized(QStringLiteral("Off: recordings stay on this computer only"));
    case SyncFolder::State::Checking:
        return localized(QStringLiteral("Checking…"));
    case SyncFolder::State::Available:
        return localized(QStringLiteral("Syncing"));
    case SyncFolder::State::Unavailable:
        return localized(QStringLiteral("Unavailable"));
    }
    return {};
}

QString SyncFolderSettingsModel::problemText() const
{
    return folder() ? folder()->problem() : QString();
}

QString SyncFolderSettingsModel::noteText() const
{
    if (folder() && !folder()->notice().isEmpty())
        return folder()->notice();
    return localized(QStringLiteral("Recordings are copied into Documents/Recordings in the sync folder, and "
                                    "recordings found there are added to your library. Your own sync app "
                                    "(Nextcloud, Syncthing, a network share) keeps the folder the same on your "
                                    "other computers."));
}

QString SyncFolderSettingsModel::chooseTitle() const
{
    return isSet() ? localized(QStringLiteral("Change…")) : localized(QStringLiteral("Choose…"));
}

void SyncFolderSettingsModel::chooseFolder(const QUrl &folder)
{
    // A URL with another scheme, such as https, has no local path and is ignored.
    if (folder.isLocalFile())
        detached(useFolder(folder.toLocalFile()), QStringLiteral("Choosing the sync folder"));
}

void SyncFolderSettingsModel::chooseTypedFolder(const QString &text)
{
    detached(useTypedFolder(text), QStringLiteral("Choosing the sync folder"));
}

QCoro::Task<> SyncFolderSettingsModel::useTypedFolder(QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    const QString path = TypedPath::resolve(text, QDir::homePath());
    // The comparison follows resolving, so a relative entry that resolves to the chosen path is
    // recognised as the same folder and not set up a second time.
    if (isSet() && path == folder()->chosenFolder())
        co_return;
    auto using_ = useFolder(path);
    co_await std::move(using_);
}

// The path is taken by value because the coroutine may still be suspended when the caller's string
// is gone. After the first wait only the local services pointer is used, no member, so the model
// may be destroyed meanwhile.
QCoro::Task<> SyncFolderSettingsModel::useFolder(QString path)
{
    if (!m_services)
        co_return;
    // The services outlive every settings window.
    AppServices *services = m_services;
    auto choosing = services->syncFolder().choose(path);
    co_await std::move(choosing);
    // An unusable folder stays the chosen one but gets no setup; stateText and problemText report
    // it.
    if (!services->syncFolder().isAvailable())
        co_return;
    auto setting = services->recordings().setupSyncFolder();
    co_await std::move(setting);
}

void SyncFolderSettingsModel::stopSyncing()
{
    if (SyncFolder *syncFolder = folder())
        syncFolder->stopSyncing();
}

} // namespace quorvel

#include "moc_SyncFolderSettingsModel.cpp"
