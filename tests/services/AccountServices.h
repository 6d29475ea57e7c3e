#pragma once

#include "platform/system/NotificationCenter.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/UserService.h"
#include "support/PlatformBackends.h"

#include <memory>

namespace quorvel::test {

// The account layer's services as the application builds them, on this
// computer's store and authentication client, which come first. The others
// are made when a test first asks for them, each after what it takes: so a
// test can lay out accounts and documents before the profile service
// follows them, as an earlier run would have left them, and a test of the
// profile alone runs no session's listeners.
class AccountServices
{
public:
    // `recorderFactory` makes the recordings store's recorders.
    explicit AccountServices(AudioRecorderFactory recorderFactory = {});
    ~AccountServices();

    AuthClient &authClient() { return m_backends.authClient(); }
    store::DocumentStore &store() { return m_backends.store(); }
    LocalObjectStorage &objects() { return m_backends.objects(); }
    NotificationCenter &notifications() { return m_notifications; }
    UserService &users();
    AuthService &auth();
    RecordingManager &recordings();
    SessionManager &sessions();

private:
    PlatformBackends m_backends;
    AudioRecorderFactory m_recorderFactory;
    NotificationCenter m_notifications;
    std::unique_ptr<UserService> m_users;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<RecordingManager> m_recordings;
    std::unique_ptr<SessionManager> m_sessions;
};

} // namespace quorvel::test
