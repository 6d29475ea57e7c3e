#include "AccountServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"

namespace quorvel::test {

AccountServices::AccountServices(AudioRecorderFactory recorderFactory)
    : m_recorderFactory(std::move(recorderFactory))
    , m_users(AuthClient::shared(), store::DocumentStore::shared())
    , m_auth(AuthClient::shared(), m_users, store::DocumentStore::shared())
{
}

AccountServices::~AccountServices()
{
    // The sessions file into the recordings store: they end first.
    m_sessions.reset();
}

RecordingManager &AccountServices::recordings()
{
    if (!m_recordings)
        m_recordings = std::make_unique<RecordingManager>(m_notifications, m_recorderFactory);
    return *m_recordings;
}

SessionManager &AccountServices::sessions()
{
    if (!m_sessions) {
        m_sessions = std::make_unique<SessionManager>(m_users, recordings());
        m_recordings->followSessions(*m_sessions);
    }
    return *m_sessions;
}

} // namespace quorvel::test
