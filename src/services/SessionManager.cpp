/*
 * Compares the current profile with the session held, then updates that session in place, does
 * nothing, or replaces it and signals the change.
 */
#include "SessionManager.h"

#include "AccountSession.h"
#include "RecordingManager.h"
#include "UserService.h"

#include "platform/system/ConsoleLog.h"

namespace quorvel {

SessionManager::SessionManager(UserService &users, RecordingManager &recordings, store::DocumentStore &store,
                               QObject *parent)
    : QObject(parent)
    , m_users(users)
    , m_recordings(recordings)
    , m_store(store)
{
    connect(&m_users, &UserService::currentUserChanged, this, &SessionManager::followProfile);
    // Picks up a profile loaded before the connection was made.
    followProfile();
}

// Defined here, where AccountSession is complete, as unique_ptr needs to delete it.
SessionManager::~SessionManager() = default;

void SessionManager::followProfile()
{
    const std::optional<User> &profile = m_users.currentUser();
    const bool hasAccount = profile && profile->uid && !profile->uid->isEmpty();
    // The same uid keeps its session object, so pointers to it stay valid and sessionChanged is
    // not emitted.
    if (hasAccount && m_session && m_session->uid() == *profile->uid) {
        m_session->setProfile(*profile);
        return;
    }
    if (!hasAccount && !m_session)
        return;
    stopRecordingOfEndingAccount();
    // The local keeps the old session alive through the emit below, while session() already
    // returns the new one or null.
    std::unique_ptr<AccountSession> ended = std::move(m_session);
    if (hasAccount)
        m_session = std::make_unique<AccountSession>(*profile, m_recordings, m_store);
    emit sessionChanged();
}

void SessionManager::stopRecordingOfEndingAccount()
{
    if (!m_recordings.isRecording())
        return;
    ConsoleLog::write(QStringLiteral("⏹️ The account changes: the recording in progress is stopped and saved"));
    m_recordings.stopRecording();
}

} // namespace quorvel

#include "moc_SessionManager.cpp"
