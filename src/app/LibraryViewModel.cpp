/*
 * Supplies the library window with the product name and with the name and email of the session it
 * is handed, which are empty without one.
 */
#include "LibraryViewModel.h"

#include "services/AuthService.h"

#include "platform/system/Environment.h"

namespace quorvel {

LibraryViewModel::LibraryViewModel(QObject *parent)
    : QObject(parent)
{
}

void LibraryViewModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    // Otherwise a session set earlier would go on reporting its profile changes here.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session)
        connect(m_session, &AccountSession::profileChanged, this, &LibraryViewModel::userChanged);
    emit sessionChanged();
    // Name and email are read through the session, so replacing it changes them too.
    emit userChanged();
}

QString LibraryViewModel::productName() const
{
    return Environment::current().appInfo().productName();
}

QString LibraryViewModel::userName() const
{
    return m_session ? m_session->userName() : QString();
}

QString LibraryViewModel::userEmail() const
{
    return m_session ? m_session->userEmail() : QString();
}

void LibraryViewModel::signOut()
{
    AuthService::shared().signOut();
}

} // namespace quorvel
