#include "SessionManager.h"

#include "AccountSession.h"
#include "UserService.h"

#include "platform/system/SharedInstance.h"

namespace quorvel {

SessionManager &SessionManager::shared()
{
    static SharedInstance<SessionManager> instance;
    return instance.get();
}

SessionManager::SessionManager()
{
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &SessionManager::followProfile);
    followProfile();
}

SessionManager::~SessionManager() = default;

void SessionManager::followProfile()
{
    const std::optional<User> &profile = UserService::shared().currentUser();
    const bool hasAccount = profile && profile->uid && !profile->uid->isEmpty();
    if (hasAccount && m_session && m_session->uid() == *profile->uid) {
        m_session->setProfile(*profile);
        return;
    }
    if (!hasAccount && !m_session)
        return;
    std::unique_ptr<AccountSession> ended = std::move(m_session);
    if (hasAccount)
        m_session = std::make_unique<AccountSession>(*profile);
    emit sessionChanged();
}

} // namespace quorvel

#include "moc_SessionManager.cpp"
