/*
 * Builds the application's services, wires them together and makes them reachable from a QML
 * engine. The store, the auth client and the secret store are shared objects that are only passed
 * through. attach leaves a pointer on the engine as a property, and of reads it back.
 */
#include "AppServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/clouddrive/SyncFolderItems.h"
#include "platform/secrets/SecretStore.h"
#include "platform/store/DocumentStore.h"

#include <QQmlEngine>

namespace quorvel {

namespace {
constexpr auto engineProperty = "quorvelAppServices";
} // namespace

AppServices::AppServices(AudioRecorderFactory recorderFactory, QObject *parent)
    : QObject(parent)
    , m_modelCoordinator(m_modelSettings)
    , m_recordingMirror(m_syncFolder)
    , m_syncFolderItems(std::make_shared<SyncFolderItems>(m_syncFolder))
    , m_recordings(m_notifications, std::move(recorderFactory))
    , m_users(authClient(), store())
    , m_auth(authClient(), m_users, store())
    , m_sessions(m_users, m_recordings)
{
    // Connected only now because m_sessions is itself constructed with m_recordings, so neither
    // could receive the other complete.
    m_recordings.followSessions(m_sessions);
    m_recordings.useMirror(m_recordingMirror);
}

AppServices::~AppServices() = default;

void AppServices::attach(QQmlEngine &engine, AppServices &services)
{
    // Keeps the QML engine from taking ownership of the object and garbage-collecting it.
    QQmlEngine::setObjectOwnership(&services, QQmlEngine::CppOwnership);
    engine.setProperty(engineProperty, QVariant::fromValue(static_cast<QObject *>(&services)));
}

AppServices *AppServices::of(QQmlEngine *engine)
{
    // Gives null for a null engine and for one that attach was not called on.
    return engine ? qobject_cast<AppServices *>(engine->property(engineProperty).value<QObject *>()) : nullptr;
}

store::DocumentStore &AppServices::store() const
{
    return store::DocumentStore::shared();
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
