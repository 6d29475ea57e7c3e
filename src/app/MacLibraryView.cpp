/*
 * Gives a view the product name and the current user's name and email, read from the shared
 * services at each call and not stored here. The constructor relays currentUserChanged so that
 * bindings read again.
 */
#include "MacLibraryView.h"

#include "services/AuthService.h"
#include "services/UserService.h"

#include "platform/system/Environment.h"

namespace quorvel {

MacLibraryView::MacLibraryView(QObject *parent)
    : QObject(parent)
{
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &MacLibraryView::userChanged);
}

QString MacLibraryView::productName() const
{
    return Environment::current().appInfo().productName();
}

QString MacLibraryView::userName() const
{
    return UserService::shared().currentUserName();
}

QString MacLibraryView::userEmail() const
{
    return UserService::shared().currentUserEmail();
}

void MacLibraryView::signOut()
{
    AuthService::shared().signOut();
}

} // namespace quorvel
