#include "RootViewModel.h"

#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"
#include "services/UserService.h"

#include <QPointer>

namespace quorvel {

RootViewModel::RootViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&SessionManager::shared(), &SessionManager::sessionChanged, this, &RootViewModel::contentChanged);
}

RootViewModel::Content RootViewModel::content() const
{
    if (m_isCheckingSession)
        return Content::Checking;
    return session() ? Content::Library : Content::SignIn;
}

AccountSession *RootViewModel::session() const
{
    return SessionManager::shared().session();
}

void RootViewModel::appear()
{
    if (m_started)
        return;
    m_started = true;
    start();
}

QCoro::Task<> RootViewModel::start()
{
    QPointer<RootViewModel> self(this);
    if (AuthService::shared().isSignedIn()) {
        try {
            auto fetching = UserService::shared().fetchUser();
            co_await std::move(fetching);
        } catch (const std::exception &) {
            // Without a profile the sign-in screen shows; the user service's
            // own listener may still bring the profile later.
        }
        if (!self)
            co_return;
    }
    m_isCheckingSession = false;
    emit contentChanged();
}

} // namespace quorvel
