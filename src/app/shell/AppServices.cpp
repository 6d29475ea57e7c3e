#include "AppServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/auth/ServerSession.h"
#include "platform/clouddrive/SyncFolderItems.h"
#include "platform/secrets/SecretStore.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/ServerAddress.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QQmlEngine>

namespace quorvel {

namespace {
constexpr auto engineProperty = "quorvelAppServices";
} // namespace

AppServices::AppServices(AudioRecorderFactory recorderFactory, QObject *parent)
    : QObject(parent)
    , m_serverAddress(chooseBackends())
    , m_modelCoordinator(m_modelSettings)
    , m_recordingMirror(m_syncFolder)
    , m_syncFolderItems(std::make_shared<SyncFolderItems>(m_syncFolder))
    , m_recordings(m_notifications, std::move(recorderFactory))
    , m_users(authClient(), store())
    , m_auth(authClient(), m_users, store())
    , m_sessions(m_users, m_recordings)
    , m_workflows(m_sessions, workflowServices())
    , m_analysisWindows(m_workflows)
{
    m_recordings.followSessions(m_sessions);
    m_recordings.useMirror(m_recordingMirror);
}

AppServices::~AppServices() = default;

std::optional<QString> AppServices::configuredServerAddress()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_SERVER_ADDRESS").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromPreferences =
        Environment::current().preferences().stringValue(QLatin1String(serverAddressKey)).value_or(QString()).trimmed();
    return fromPreferences.isEmpty() ? std::nullopt : std::optional<QString>(fromPreferences);
}

std::optional<QString> AppServices::chooseBackends()
{
    const std::optional<QString> configured = configuredServerAddress();
    if (!configured)
        return std::nullopt;
    try {
        const store::ServerAddress address(*configured);
        const Paths &paths = Environment::current().paths();
        auto session = std::make_shared<ServerSession>(address, SecretStore::shared(), paths.dataFolder());
        store::DocumentStore::setShared(std::make_unique<store::DocumentStore>(
            paths.storeDatabaseFile(), store::DocumentStore::serverBackend(session->storeLogin())));
        AuthClient::setShared(std::make_unique<AuthClient>(std::move(session)));
        return address.text();
    } catch (const AppError &error) {
        ConsoleLog::write(
            QStringLiteral("⚠️ The server address cannot be used (%1): the data stays on this computer.")
                .arg(error.description()));
        return std::nullopt;
    }
}

void AppServices::attach(QQmlEngine &engine, AppServices &services)
{
    QQmlEngine::setObjectOwnership(&services, QQmlEngine::CppOwnership);
    engine.setProperty(engineProperty, QVariant::fromValue(static_cast<QObject *>(&services)));
}

AppServices *AppServices::of(QQmlEngine *engine)
{
    return engine ? qobject_cast<AppServices *>(engine->property(engineProperty).value<QObject *>()) : nullptr;
}

store::DocumentStore &AppServices::store() const
{
    return store::DocumentStore::shared();
}

WorkflowServices AppServices::workflowServices()
{
    return {m_notifications, m_modelPreferences, m_modelSettings, m_modelCoordinator, m_transcriptionSettings, m_users,
            m_recordings,    m_recordingMirror,  store()};
}

AuthClient &AppServices::authClient() const
{
    return AuthClient::shared();
}

SecretStore &AppServices::secrets() const
{
    return SecretStore::shared();
}

} // namespace quorvel

#include "moc_AppServices.cpp"
