#pragma once

#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/UserService.h"

#include <memory>

namespace quorvel::test {

// The account layer's services as the application builds them, on the
// environment's store and authentication client. The profile and sign-in
// services come first; the recordings store and the session manager only
// when a test asks for them, so that a test of the profile alone runs no
// session's listeners.
class AccountServices
{
public:
    // `recorderFactory` makes the recordings store's recorders.
    explicit AccountServices(AudioRecorderFactory recorderFactory = {});
    ~AccountServices();

    NotificationCenter &notifications() { return m_notifications; }
    UserService &users() { return m_users; }
    AuthService &auth() { return m_auth; }
    RecordingManager &recordings();
    SessionManager &sessions();

private:
    AudioRecorderFactory m_recorderFactory;
    NotificationCenter m_notifications;
    UserService m_users;
    AuthService m_auth;
    std::unique_ptr<RecordingManager> m_recordings;
    std::unique_ptr<SessionManager> m_sessions;
};

} // namespace quorvel::test
