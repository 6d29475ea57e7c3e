#pragma once

#include <QObject>

#include <memory>

namespace quorvel {

class AccountSession;
class RecordingManager;
class UserService;

namespace store {
class DocumentStore;
}

// Keeps the one session of the signed-in account: follows the profile that
// UserService loads, makes a new AccountSession when an account's profile
// arrives and destroys it when the account signs out or another one signs
// in. A recording in progress is stopped and saved before the session
// changes: the microphone never goes on recording for the next account.
// Main thread only.
class SessionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quorvel::AccountSession *session READ session NOTIFY sessionChanged)
public:
    // Follows the profile `users` loads; sessions file recordings into
    // `recordings` and keep the account's records in `store`. All three
    // outlive the manager.
    SessionManager(UserService &users, RecordingManager &recordings, store::DocumentStore &store,
                   QObject *parent = nullptr);
    ~SessionManager() override;

    // The signed-in account's session; none while signed out or while its
    // profile is not loaded yet.
    AccountSession *session() const { return m_session.get(); }

signals:
    // Emitted after a session began or ended; the previous session is
    // destroyed right after the signal, so holders let go of it here.
    void sessionChanged();

private:
    void followProfile();
    void stopRecordingOfEndingAccount();

    UserService &m_users;
    RecordingManager &m_recordings;
    store::DocumentStore &m_store;
    std::unique_ptr<AccountSession> m_session;
};

} // namespace quorvel
