#include "LibraryViewModel.h"

#include "services/AuthService.h"
#include "services/UserService.h"

#include "platform/system/Environment.h"

namespace quorvel {

LibraryViewModel::LibraryViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &LibraryViewModel::userChanged);
}

QString LibraryViewModel::productName() const
{
    return Environment::current().appInfo().productName();
}

QString LibraryViewModel::userName() const
{
    return UserService::shared().currentUserName();
}

QString LibraryViewModel::userEmail() const
{
    return UserService::shared().currentUserEmail();
}

void LibraryViewModel::signOut()
{
    AuthService::shared().signOut();
}

} // namespace quorvel
