/*
 * Keeps a contacts panel in step with the ContactService of the current session, which is looked
 * up through the session pointer rather than stored. Its change signals lead to a full re-read
 * into the two row models, and user actions go the other way as detached tasks on the service.
 * Listening follows the panel's appearance and is carried over when the session changes. A scanned
 * text waits in one string until it is confirmed or dismissed.
 */
#include "app/contacts/ContactsPanelModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "services/ContactService.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

ContactsPanelModel::ContactsPanelModel(QObject *parent)
    : QObject(parent)
{
}

ContactsPanelModel::~ContactsPanelModel()
{
    disappear();
}

// A destroyed session reads as null through the QPointer, so callers get null here and fall back
// to empty lists and texts.
ContactService *ContactsPanelModel::service() const
{
    return m_session ? m_session->contactService() : nullptr;
}

void ContactsPanelModel::setSession(AccountSession *session)
{
    assertMainThread();
    if (m_session == session)
        return;
    // disappear() clears the flag, so its value is kept to start listening again on the new
    // service at the end. The call must come before m_session is replaced, as it stops the service
    // of the old session.
    const bool appeared = m_appeared;
    disappear();
    // service() still answers for the old session here. Without these disconnects its signals
    // would go on refilling the lists after the switch.
    if (m_session) {
        disconnect(m_session, nullptr, this, nullptr);
        disconnect(service(), nullptr, this, nullptr);
    }
    m_session = session;
    if (ContactService *contacts = service()) {
        connect(session, &AccountSession::profileChanged, this, &ContactsPanelModel::ownEmailChanged);
        connect(contacts, &ContactService::requestsChanged, this, &ContactsPanelModel::showRequests);
        connect(contacts, &ContactService::contactsChanged, this, &ContactsPanelModel::showContacts);
        connect(contacts, &ContactService::messageChanged, this, &ContactsPanelModel::messageChanged);
    }
    // Run without a session too: the lists then become empty, so nobody from the previous account
    // stays visible. A scan still waiting is dropped, so it cannot be sent from another account.
    showRequests();
    showContacts();
    setScannedAddress({});
    emit sessionChanged();
    emit messageChanged();
    emit ownEmailChanged();
    if (appeared)
        appear();
}

QString ContactsPanelModel::contactsTitle() const
{
    return tr("Contacts (%1)").arg(m_contacts.rowCount());
}

QString ContactsPanelModel::message() const
{
    return service() ? service()->message() : QString();
}

QString ContactsPanelModel::ownEmail() const
{
    return m_session ? m_session->userEmail() : QString();
}

QString ContactsPanelModel::scanHint()
{
    return tr("Others can scan this with \u201CScan QR\u201D in %1 on their computer.")
        .arg(Environment::current().appInfo().productName());
}

bool ContactsPanelModel::canSend(const QString &address) const
{
    // Looks for an "@" and nothing more: "a@b" passes, "ab" does not.
    return address.contains(QLatin1Char('@'));
}

void ContactsPanelModel::appear()
{
    // Set even without a session, so that a later setSession() knows to start listening.
    m_appeared = true;
    if (ContactService *contacts = service())
        contacts->startListening();
}

void ContactsPanelModel::disappear()
{
    m_appeared = false;
    if (ContactService *contacts = service())
        contacts->stopListening();
}

void ContactsPanelModel::send(const QString &address)
{
    if (ContactService *contacts = service())
        detached(contacts->sendRequest(address), QStringLiteral("Sending a contact request"));
}

void ContactsPanelModel::answer(const QString &requestId, bool accept)
{
    ContactService *contacts = service();
    if (!contacts)
        return;
    // The service needs the whole request, so the id is looked up in its current list. An id no
    // longer there is ignored.
    for (const ContactRequest &request : contacts->requests()) {
        if (request.id == requestId) {
            detached(contacts->respond(request, accept), QStringLiteral("Answering a contact request"));
            return;
        }
    }
}

void ContactsPanelModel::copyEmail(const QString &email)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(email);
}

void ContactsPanelModel::takeScannedCode(const QString &text)
{
    setScannedAddress(text);
}

void ContactsPanelModel::confirmScannedAddress()
{
    // Copied first because the next line empties the member. Clearing before sending means a
    // second confirmation finds nothing to send.
    const QString address = m_scannedAddress;
    setScannedAddress({});
    if (!address.isEmpty())
        send(address);
}

void ContactsPanelModel::dismissScannedAddress()
{
    setScannedAddress({});
}

void ContactsPanelModel::showRequests()
{
    QList<PersonListRow> rows;
    if (ContactService *contacts = service()) {
        for (const ContactRequest &request : contacts->requests())
            rows.append({request.id, request.fromName, request.fromEmail});
    }
    // The model is filled before the signal, since hasRequests counts its rows when bindings read
    // it again.
    m_requests.setPeople(std::move(rows));
    emit requestsChanged();
}

void ContactsPanelModel::showContacts()
{
    QList<PersonListRow> rows;
    if (ContactService *contacts = service()) {
        for (const Contact &contact : contacts->contacts())
            rows.append({contact.id, contact.fullName, contact.email});
    }
    // Filled before the signal for the same reason: contactsTitle takes its number from this
    // model, so three rows read "Contacts (3)".
    m_contacts.setPeople(std::move(rows));
    emit contactsChanged();
}

void ContactsPanelModel::setScannedAddress(const QString &address)
{
    if (assignIfChanged(m_scannedAddress, address))
        emit scannedAddressChanged();
}

} // namespace quorvel

#include "moc_ContactsPanelModel.cpp"
