#include "SessionManager.h"

#include "AccountSession.h"
#include "UserService.h"

namespace quorvel {

SessionManager::SessionManager(UserService &users, RecordingManager &recordings, QObject *parent)
    : QObject(parent)
    , m_users(users)
    , m_recordings(recordings)
{
    connect(&m_users, &UserService::currentUserChanged, this, &SessionManager::followProfile);
    followProfile();
}

SessionManager::~SessionManager() = default;

void SessionManager::followProfile()
{
    const std::optional<User> &profile = m_users.currentUser();
    const bool hasAccount = profile && profile->uid && !profile->uid->isEmpty();
    if (hasAccount && m_session && m_session->uid() == *profile->uid) {
        m_session->setProfile(*profile);
        return;
    }
    if (!hasAccount && !m_session)
        return;
    std::unique_ptr<AccountSession> ended = std::move(m_session);
    if (hasAccount)
        m_session = std::make_unique<AccountSession>(*profile, m_recordings);
    emit sessionChanged();
}

} // namespace quorvel

#include "moc_SessionManager.cpp"
