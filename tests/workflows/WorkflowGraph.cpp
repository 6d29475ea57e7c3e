/*
 * Wires users, sessions, recordings and workflows into one connected object graph for tests.
 */
#include "WorkflowGraph.h"

namespace quorvel::test {

// Construction follows the class's declaration order, not this list, so dependencies must be
// declared before their users.
WorkflowGraph::WorkflowGraph()
    : m_modelCoordinator(m_modelSettings)
    , m_recordingMirror(m_syncFolder)
    , m_recordings(m_notifications)
    , m_users(authClient(), store())
    , m_auth(authClient(), m_users, store())
    , m_sessions(m_users, m_recordings, store())
    , m_workflows(m_sessions, workflowServices())
{
    m_recordings.followSessions(m_sessions);
    m_recordings.useMirror(m_recordingMirror);
}

WorkflowGraph::~WorkflowGraph() = default;

WorkflowServices WorkflowGraph::workflowServices()
{
    // Called while m_workflows is being initialised; entries bind by position, so their order must
    // match WorkflowServices.
    return {m_notifications,
            m_modelPreferences,
            m_modelSettings,
            m_modelCoordinator,
            m_transcriptionSettings,
            m_users,
            m_recordings,
            m_recordingMirror,
            store(),
            secrets(),
            objects()};
}

} // namespace quorvel::test
