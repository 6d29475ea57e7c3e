#include "SessionWorkflows.h"

#include "workflows/RecordingWorkRegistry.h"

#include "services/SessionManager.h"

namespace quorvel {

SessionWorkflows::SessionWorkflows(SessionManager &sessions, WorkflowServices services, QObject *parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_services(services)
    , m_registry(std::make_unique<RecordingWorkRegistry>(services, sessions.session()))
{
    connect(&sessions, &SessionManager::sessionChanged, this, &SessionWorkflows::followSession);
}

SessionWorkflows::~SessionWorkflows() = default;

// The old session is destroyed right after its change is announced: its
// work goes first.
void SessionWorkflows::followSession()
{
    m_registry.reset();
    m_registry = std::make_unique<RecordingWorkRegistry>(m_services, m_sessions.session());
    emit registryChanged();
}

} // namespace quorvel

#include "moc_SessionWorkflows.cpp"
