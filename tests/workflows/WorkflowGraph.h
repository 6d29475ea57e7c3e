/*
 * Holds one set of real services as by-value members and hands out references to them, so a test
 * can arrange state in the backends and then drive the workflows over the same objects.
 * Construction runs down the member list and destruction runs back up it, which makes the
 * declaration order part of the design. References taken from a graph end with it.
 */
#pragma once

#include "ai/ModelPreferenceManager.h"
#include "models/TranscriptionSettings.h"
#include "platform/clouddrive/SyncFolder.h"
#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/RecordingMirror.h"
#include "services/SessionManager.h"
#include "services/UserService.h"
#include "support/PlatformBackends.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"
#include "workflows/SessionWorkflows.h"
#include "workflows/WorkflowServices.h"

namespace quorvel::test {

// The services the workflows use, built in the application's order on this
// computer's store and accounts client, with the session's registry of
// recording work: the workflows' tests run without the app's views.
class WorkflowGraph
{
public:
    WorkflowGraph();
    ~WorkflowGraph();

    // This and the next three accessors reach into m_backends; the others return the graph's own
    // members.
    SecretStore &secrets() { return m_backends.secrets(); }
    AuthClient &authClient() { return m_backends.authClient(); }
    store::DocumentStore &store() { return m_backends.store(); }
    LocalObjectStorage &objects() { return m_backends.objects(); }
    NotificationCenter &notifications() { return m_notifications; }
    TranscriptionSettings &transcriptionSettings() { return m_transcriptionSettings; }
    ModelSettings &modelSettings() { return m_modelSettings; }
    ModelCoordinator &modelCoordinator() { return m_modelCoordinator; }
    ModelPreferenceManager &modelPreferences() { return m_modelPreferences; }
    RecordingManager &recordings() { return m_recordings; }
    UserService &users() { return m_users; }
    AuthService &auth() { return m_auth; }
    SessionManager &sessions() { return m_sessions; }
    SessionWorkflows &workflows() { return m_workflows; }
    // Returned by value, unlike the references above, so each caller gets its own WorkflowServices
    // object.
    WorkflowServices workflowServices();

private:
    // First in the list, so the store and accounts client exist before the services and outlive
    // them. Members are initialized in declaration order, whatever order a constructor's
    // initializer list uses.
    PlatformBackends m_backends;
    NotificationCenter m_notifications;
    TranscriptionSettings m_transcriptionSettings;
    ModelSettings m_modelSettings;
    ModelCoordinator m_modelCoordinator;
    ModelPreferenceManager m_modelPreferences;
    // The sync folder and the recording mirror have no accessor, so tests cannot reach them
    // through the graph.
    SyncFolder m_syncFolder;
    RecordingMirror m_recordingMirror;
    RecordingManager m_recordings;
    UserService m_users;
    AuthService m_auth;
    SessionManager m_sessions;
    // Last in the list, so it is destroyed first, while the services above still exist.
    SessionWorkflows m_workflows;
};

} // namespace quorvel::test
