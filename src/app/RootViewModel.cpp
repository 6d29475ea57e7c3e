/*
 * Chooses between the progress, library and sign-in screens. The check flag takes precedence until
 * start has finished; from then on the user service decides, and its changes are passed on as
 * contentChanged.
 */
#include "RootViewModel.h"

#include "services/UserService.h"

#include "platform/auth/AuthClient.h"
#include "platform/system/Detached.h"

#include <QPointer>

namespace quorvel {

RootViewModel::RootViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &RootViewModel::contentChanged);
}

RootViewModel::Content RootViewModel::content() const
{
    if (m_isCheckingSession)
        return Content::Checking;
    return UserService::shared().hasCurrentUser() ? Content::Library : Content::SignIn;
}

void RootViewModel::appear()
{
    if (m_started)
        return;
    // Set before the coroutine starts, so a second call does nothing even while the first is still
    // waiting.
    m_started = true;
    detached(start(), QStringLiteral("Restoring the signed-in state"));
}

QCoro::Task<> RootViewModel::start()
{
    // This object may be destroyed while the fetch is suspended, so self is tested before any
    // member is touched again.
    QPointer<RootViewModel> self(this);
    if (AuthClient::shared().currentUser()) {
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
    // Also reached with no signed-in user or after a failed fetch, so the progress screen gives
    // way in those cases too.
    m_isCheckingSession = false;
    emit contentChanged();
}

} // namespace quorvel
