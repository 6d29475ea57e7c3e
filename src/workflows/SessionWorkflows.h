#pragma once

#include "workflows/WorkflowServices.h"

#include <QObject>

#include <memory>

namespace quorvel {

class RecordingWorkRegistry;
class SessionManager;

// The recordings' work of the signed-in account's session: one
// RecordingWorkRegistry for as long as the session lives (and one while
// nobody is signed in), replaced when the session changes, so no work of one
// account runs on into the next. Main thread only.
class SessionWorkflows : public QObject
{
    Q_OBJECT
public:
    // Both outlive this object.
    SessionWorkflows(SessionManager &sessions, WorkflowServices services, QObject *parent = nullptr);
    ~SessionWorkflows() override;

    RecordingWorkRegistry &registry() const { return *m_registry; }

signals:
    // The previous registry and its work are gone; holders hold again in
    // the new one.
    void registryChanged();

private:
    void followSession();

    SessionManager &m_sessions;
    WorkflowServices m_services;
    std::unique_ptr<RecordingWorkRegistry> m_registry;
};

} // namespace quorvel
