/*
 * Builds the account services on first request and hands out the same instance afterwards. Each
 * accessor calls the accessors of what its service takes, so asking for sessions also makes the
 * users and the recordings. Recordings and sessions refer to each other, so they are joined only
 * after both exist.
 */
#include "AccountServices.h"

namespace quorvel::test {

AccountServices::AccountServices(AudioRecorderFactory recorderFactory)
    : m_recorderFactory(std::move(recorderFactory))
{
}

AccountServices::~AccountServices()
{
    // The sessions file into the recordings store: they end first.
    m_sessions.reset();
}

UserService &AccountServices::users()
{
    if (!m_users)
        m_users = std::make_unique<UserService>(authClient(), store());
    return *m_users;
}

AuthService &AccountServices::auth()
{
    if (!m_auth)
        m_auth = std::make_unique<AuthService>(authClient(), users(), store());
    return *m_auth;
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
        m_sessions = std::make_unique<SessionManager>(users(), recordings(), store());
        // m_recordings is set by now, because recordings() ran as an argument of the constructor
        // above.
        m_recordings->followSessions(*m_sessions);
    }
    return *m_sessions;
}

} // namespace quorvel::test
