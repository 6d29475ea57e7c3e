#include "WorkflowGraph.h"

#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"

namespace quorvel::test {

WorkflowGraph::WorkflowGraph()
    : m_modelCoordinator(m_modelSettings)
    , m_recordingMirror(m_syncFolder)
    , m_recordings(m_notifications)
    , m_users(AuthClient::shared(), store::DocumentStore::shared())
    , m_auth(AuthClient::shared(), m_users, store::DocumentStore::shared())
    , m_sessions(m_users, m_recordings)
    , m_workflows(m_sessions, workflowServices())
{
    m_recordings.followSessions(m_sessions);
    m_recordings.useMirror(m_recordingMirror);
}

WorkflowGraph::~WorkflowGraph() = default;

WorkflowServices WorkflowGraph::workflowServices()
{
    return {m_notifications,    m_modelPreferences,      m_modelSettings,
            m_modelCoordinator, m_transcriptionSettings, m_users,
            m_recordings,       m_recordingMirror,       store::DocumentStore::shared()};
}

} // namespace quorvel::test
