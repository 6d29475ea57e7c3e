#pragma once

#include "models/Contact.h"
#include "models/ContactRequest.h"
#include "platform/store/ListenerRegistration.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

namespace quorvel {

class AccountSession;

namespace store {
class DocumentStore;
}

// The contacts of one signed-in account and the requests to become
// contacts: the account's contacts (newest first) and the pending requests
// addressed to it, followed live while someone listens; sending a request to
// the account that has an e-mail address (EmailDirectory); answering one.
// Every outcome a person should see lands in `message`, which is only ever
// replaced. Owned by the account's session; main thread only.
//
// A request is sent in the sender's own name, built from their profile, and
// only once (again after a decline); the store refuses anything else. The
// name and address a contact is saved with come from the other account's
// profile, never from the request. Accepting is one commit: the answer, the
// contact on this side and this account on the asker's side, or nothing.
class ContactService : public QObject
{
    Q_OBJECT
public:
    // `session` owns the service; its profile is read at each operation.
    // The contacts and requests are in `store`, which outlives the service.
    ContactService(const AccountSession &session, store::DocumentStore &store, QObject *parent = nullptr);
    ~ContactService() override;

    const QList<Contact> &contacts() const { return m_contacts; }
    const QList<ContactRequest> &requests() const { return m_requests; }
    const QString &message() const { return m_message; }
    bool isListening() const { return m_requestsListener.isActive(); }

    // Follows the pending requests and the contacts live until
    // stopListening(); nothing more when already listening.
    void startListening();
    void stopListening();

    // Reads the contacts once; a failed read empties the list.
    QCoro::Task<> loadContacts();
    // `address` as typed or scanned.
    QCoro::Task<> sendRequest(QString address);
    QCoro::Task<> respond(ContactRequest request, bool accept);

signals:
    void contactsChanged();
    void requestsChanged();
    void messageChanged();

private:
    void setContacts(QList<Contact> contacts);
    void setRequests(QList<ContactRequest> requests);
    void setMessage(const QString &message);
    // Why a request to `recipientUid` is not sent; empty text when it may be.
    QCoro::Task<QString> reasonNotToAsk(QString recipientUid, QString shownAddress);
    QCoro::Task<> acceptRequest(QString uid, ContactRequest request);

    const AccountSession &m_session;
    store::DocumentStore &m_store;
    QList<Contact> m_contacts;
    QList<ContactRequest> m_requests;
    QString m_message;
    store::ListenerRegistration m_requestsListener;
    store::ListenerRegistration m_contactsListener;
};

} // namespace quorvel
