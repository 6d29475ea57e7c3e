/*
 * Builds the services once and wires them together, with a server behind them or without one. The
 * configured address yields a server session or none, and that one result picks the accounts
 * client, document store and object storage, so the three agree on where data lives. The higher
 * services are built on these. A QML engine finds the finished object again through a dynamic
 * property.
 */
#include "AppServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/auth/ServerSession.h"
#include "platform/clouddrive/SyncFolderItems.h"
#include "platform/secrets/SecretStore.h"
#include "platform/storage/LocalObjectStorage.h"
#include "platform/storage/ServerObjectStorage.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/ServerAddress.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QQmlEngine>

namespace quorvel {

namespace {
constexpr auto engineProperty = "quorvelAppServices";
} // namespace

// Members initialise in the order the header declares them, not the order of this list:
// connectServer needs m_secrets built, and makeObjectStorage reads m_store. Moving a declaration
// can hand a service an unbuilt member.
AppServices::AppServices(AudioRecorderFactory recorderFactory, QObject *parent)
    : QObject(parent)
    , m_serverSession(connectServer(m_secrets))
    , m_serverAddress(m_serverSession ? std::optional(m_serverSession->address().text()) : std::nullopt)
    , m_authClient(makeAuthClient())
    , m_store(makeStore())
    , m_objects(makeObjectStorage())
    , m_modelCoordinator(m_modelSettings)
    , m_recordingMirror(m_syncFolder)
    , m_syncFolderItems(std::make_shared<SyncFolderItems>(m_syncFolder))
    , m_recordings(m_notifications, std::move(recorderFactory))
    , m_users(authClient(), store())
    , m_auth(authClient(), m_users, store())
    , m_sessions(m_users, m_recordings, store())
    , m_workflows(m_sessions, workflowServices())
    , m_analysisWindows(m_workflows)
    , m_documents(store(), m_secrets, m_recordings.imports())
{
    // m_sessions takes m_recordings in its constructor, so the recordings can be given the
    // sessions only once both exist.
    m_recordings.followSessions(m_sessions);
    m_recordings.useMirror(m_recordingMirror);
}

AppServices::~AppServices() = default;

bool AppServices::isServerAddressFromEnvironment()
{
    // Trimmed, so a variable holding only spaces counts as unset and the preference decides.
    return !qEnvironmentVariable("QUORVEL_SERVER_ADDRESS").trimmed().isEmpty();
}

std::optional<QString> AppServices::configuredServerAddress()
{
    if (isServerAddressFromEnvironment())
        return qEnvironmentVariable("QUORVEL_SERVER_ADDRESS").trimmed();
    const QString fromPreferences =
        Environment::current().preferences().stringValue(QLatin1String(serverAddressKey)).value_or(QString()).trimmed();
    return fromPreferences.isEmpty() ? std::nullopt : std::optional<QString>(fromPreferences);
}

std::shared_ptr<ServerSession> AppServices::connectServer(SecretStore &secrets)
{
    const std::optional<QString> configured = configuredServerAddress();
    if (!configured)
        return nullptr;
    try {
        const store::ServerAddress address(*configured);
        return std::make_shared<ServerSession>(address, secrets, Environment::current().paths().dataFolder());
    } catch (const AppError &error) {
        ConsoleLog::write(
            QStringLiteral("⚠️ The server address cannot be used (%1): the data stays on this computer.")
                .arg(error.description()));
        // A bad address ends in null like a missing one, so the start goes on with local accounts
        // and storage.
        return nullptr;
    }
}

std::unique_ptr<AuthClient> AppServices::makeAuthClient() const
{
    return m_serverSession ? std::make_unique<AuthClient>(m_serverSession) : std::make_unique<AuthClient>();
}

std::unique_ptr<store::DocumentStore> AppServices::makeStore() const
{
    if (!m_serverSession)
        return std::make_unique<store::DocumentStore>();
    return std::make_unique<store::DocumentStore>(Environment::current().paths().storeDatabaseFile(),
                                                  store::DocumentStore::serverBackend(m_serverSession->storeLogin()));
}

std::unique_ptr<ObjectStorage> AppServices::makeObjectStorage() const
{
    if (!m_serverSession)
        return std::make_unique<LocalObjectStorage>();
    // As the store's signed-in account, through the same logins.
    const store::DocumentStore *store = m_store.get();
    // The uid is read whenever the lambda is called, so a later sign-in is seen. The lambda holds
    // a bare pointer to the store, which stays valid because m_objects is declared after m_store
    // and destroyed before it.
    return std::make_unique<ServerObjectStorage>(m_serverSession->storeLogin(),
                                                 [store] { return store->signedInUid(); });
}

void AppServices::attach(QQmlEngine &engine, AppServices &services)
{
    QQmlEngine::setObjectOwnership(&services, QQmlEngine::CppOwnership);
    // Stored as a QObject pointer because AppServices::of reads the property back as that type
    // before casting.
    engine.setProperty(engineProperty, QVariant::fromValue(static_cast<QObject *>(&services)));
}

AppServices *AppServices::of(QQmlEngine *engine)
{
    return engine ? qobject_cast<AppServices *>(engine->property(engineProperty).value<QObject *>()) : nullptr;
}

// Also runs inside the constructor, while m_workflows is being made, so whatever is listed here
// must be declared ahead of it.
WorkflowServices AppServices::workflowServices()
{
    return {m_notifications,
            m_modelPreferences,
            m_modelSettings,
            m_modelCoordinator,
            m_transcriptionSettings,
            m_users,
            m_recordings,
            m_recordingMirror,
            store(),
            m_secrets,
            objects()};
}

} // namespace quorvel

#include "moc_AppServices.cpp"
