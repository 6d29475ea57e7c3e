#pragma once

#include "app/askai/AnalysisWindows.h"

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/secrets/SecretStore.h"
#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/RecordingMirror.h"
#include "services/SessionManager.h"
#include "services/UserService.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "workflows/DocumentManager.h"
#include "workflows/SessionWorkflows.h"
#include "workflows/WorkflowServices.h"

#include <QObject>

#include <memory>
#include <optional>

class QQmlEngine;

namespace quorvel {

class AuthClient;
class CloudItemDownloads;
class ObjectStorage;
class ServerSession;

namespace store {
class DocumentStore;
}

// The application's services, built once in dependency order, each handed
// its collaborators: the secret store, the accounts client and the document
// store, the notification centre, the settings, the speech model, the
// recordings store, the account's profile and sign-in, the session of the
// signed-in account and the open analysis windows. A new service is made
// here, after what it needs. The sync folder the recordings are mirrored
// into, its mirror and the download state of its files come before the
// recordings store that uses them. With a server address set (Settings >
// Account, read once at start), the accounts client and the store are those
// of that server; otherwise this computer's. QML
// reaches this object as the singleton `Services` of the engine
// it was attached to, and hands it to each view model's `services`; view
// models read the signed-in account from the `AccountSession` they are given.
//
// Destroyed before the QGuiApplication; services end in the reverse order.
class AppServices : public QObject
{
    Q_OBJECT
public:
    // `recorderFactory` makes the recorder of each new recording; by default
    // the FFmpeg recorder on the system's microphone.
    explicit AppServices(AudioRecorderFactory recorderFactory = {}, QObject *parent = nullptr);
    ~AppServices() override;

    // The preference that holds the shared server's address ("Server
    // address"); absent or empty: everything stays on this computer.
    static constexpr auto serverAddressKey = "serverAddress";
    // The address set in the preferences, or in QUORVEL_SERVER_ADDRESS (for
    // tests and scripts), which wins; none when neither is set.
    static std::optional<QString> configuredServerAddress();
    // Whether QUORVEL_SERVER_ADDRESS names the server, over the preferences.
    static bool isServerAddressFromEnvironment();
    // The server this run's store and accounts use; none: this computer's.
    const std::optional<QString> &serverAddress() const { return m_serverAddress; }

    // The services of `engine`: QML's `Services` singleton there.
    static void attach(QQmlEngine &engine, AppServices &services);
    // Null when none were attached.
    static AppServices *of(QQmlEngine *engine);

    store::DocumentStore &store() const { return *m_store; }
    // The stored objects (chat media) that go with the store: files on this
    // computer, or on the store's server.
    ObjectStorage &objects() const { return *m_objects; }
    AuthClient &authClient() const { return *m_authClient; }
    NotificationCenter &notifications() { return m_notifications; }
    SecretStore &secrets() { return m_secrets; }
    TranscriptionSettings &transcriptionSettings() { return m_transcriptionSettings; }
    ModelSettings &modelSettings() { return m_modelSettings; }
    ModelCoordinator &modelCoordinator() { return m_modelCoordinator; }
    ModelPreferenceManager &modelPreferences() { return m_modelPreferences; }
    SyncFolder &syncFolder() { return m_syncFolder; }
    RecordingMirror &recordingMirror() { return m_recordingMirror; }
    // The sync folder's files as playback sees them: every player gets it.
    std::shared_ptr<CloudItemDownloads> syncFolderItems() const { return m_syncFolderItems; }
    RecordingManager &recordings() { return m_recordings; }
    UserService &users() { return m_users; }
    AuthService &auth() { return m_auth; }
    SessionManager &sessions() { return m_sessions; }
    AnalysisWindows &analysisWindows() { return m_analysisWindows; }
    // What a recording's work is made with.
    WorkflowServices workflowServices();
    // The recordings' work of the signed-in account's session.
    SessionWorkflows &workflows() { return m_workflows; }
    // The imports of study documents, which outlive the library's view.
    DocumentManager &documents() { return m_documents; }

private:
    // The session of the configured server, if any. A server address that
    // cannot be read is logged, and this computer's store is used.
    static std::shared_ptr<ServerSession> connectServer(SecretStore &secrets);
    std::unique_ptr<AuthClient> makeAuthClient() const;
    std::unique_ptr<store::DocumentStore> makeStore() const;
    std::unique_ptr<ObjectStorage> makeObjectStorage() const;

    SecretStore m_secrets;
    const std::shared_ptr<ServerSession> m_serverSession; // none: this computer's accounts and store
    const std::optional<QString> m_serverAddress;
    // Before the store: it looks at the store's file as the last run left it.
    const std::unique_ptr<AuthClient> m_authClient;
    const std::unique_ptr<store::DocumentStore> m_store;
    const std::unique_ptr<ObjectStorage> m_objects;
    NotificationCenter m_notifications;
    TranscriptionSettings m_transcriptionSettings;
    ModelSettings m_modelSettings;
    ModelCoordinator m_modelCoordinator;
    ModelPreferenceManager m_modelPreferences;
    SyncFolder m_syncFolder;
    RecordingMirror m_recordingMirror;
    std::shared_ptr<CloudItemDownloads> m_syncFolderItems;
    RecordingManager m_recordings;
    UserService m_users;
    AuthService m_auth;
    SessionManager m_sessions;
    SessionWorkflows m_workflows;
    AnalysisWindows m_analysisWindows;
    DocumentManager m_documents;
};

} // namespace quorvel
