/*
 * Keeps one account's contacts and incoming requests in memory and carries out the sending and
 * answering of requests against the store. Data comes in through two snapshot listeners or the
 * one-shot read in loadContacts; either way a whole new list replaces the old one and a change
 * signal follows. Sending looks up the recipient, asks reasonNotToAsk, then writes one request
 * document, while accepting commits a batch and reloads the contacts. The operations are
 * coroutines that can resume after the service is destroyed, so they copy what they need before
 * suspending and check a QPointer before touching members again.
 */
#include "ContactService.h"

#include "AccountSession.h"
#include "EmailDirectory.h"
#include "models/DocumentReader.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/WriteBatch.h"
#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/MainThread.h"

#include <QPointer>

namespace quorvel {

namespace {

// Shared by the listener's filter, the writes and the check in reasonNotToAsk, so they all work on
// the same field.
const QString requestStatusKey = QStringLiteral("status");

store::Timestamp storeTimeNow()
{
    return store::Timestamp::fromDateTime(Environment::current().clock().nowDateTime());
}

// Used by both the listener and loadContacts, so the order stays the same whichever one fills the
// list. It sorts on the time contactDocument stamps at acceptance.
store::Query contactsQuery(const QString &uid)
{
    return store::Query(StorePaths::contacts(uid))
        .orderBy(QStringLiteral("timestamp"), store::Query::Direction::Descending);
}

QList<Contact> contactsOf(const store::QuerySnapshot &snapshot)
{
    QList<Contact> contacts;
    for (const store::DocumentSnapshot &document : snapshot.documents())
        contacts.append(Contact::fromContactDocument(document.data(), document.id()));
    return contacts;
}

QList<ContactRequest> requestsOf(const store::QuerySnapshot &snapshot)
{
    QList<ContactRequest> requests;
    for (const store::DocumentSnapshot &document : snapshot.documents())
        requests.append(ContactRequest::fromRequestDocument(document.data(), document.id()));
    return requests;
}

// A request in the sender's own name, from their profile.
store::Map requestFrom(const QString &uid, const User &profile)
{
    // The sender's uid is stored as `id` as well as `fromId`. The "pending" status is what makes
    // the request match the recipient's listener query. A profile without an image is stored with
    // an empty text.
    return {{QStringLiteral("fromId"), uid},
            {QStringLiteral("fromEmail"), profile.email},
            {QStringLiteral("fromName"), profile.fullName},
            {QStringLiteral("fromProfileImageUrl"), profile.profileImageUrl.value_or(QString())},
            {requestStatusKey, QStringLiteral("pending")},
            {QStringLiteral("timestamp"), storeTimeNow()},
            {QStringLiteral("id"), uid}};
}

store::Map contactDocument(const QString &uid, const QString &email, const QString &fullName,
                           const QString &profileImageUrl)
{
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("email"), email},
            {QStringLiteral("fullName"), fullName},
            {QStringLiteral("profileImageUrl"), profileImageUrl},
            {QStringLiteral("timestamp"), storeTimeNow()}};
}

} // namespace

ContactService::ContactService(const AccountSession &session, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_store(store)
{
}

ContactService::~ContactService()
{
    // The listener callbacks capture a plain `this`, so they are removed before the members they
    // write to are destroyed.
    stopListening();
}

void ContactService::startListening()
{
    assertMainThread();
    if (isListening())
        return;
    const QString &uid = m_session.uid();
    const store::Query pending =
        store::Query(StorePaths::contactRequests(uid)).whereEqualTo(requestStatusKey, QStringLiteral("pending"));
    // The query matches pending requests alone, so an answered one drops out of the next snapshot
    // and, since that snapshot replaces the list, out of `m_requests` too.
    m_requestsListener = m_store.addSnapshotListener(
        pending, [this](const store::QuerySnapshot &snapshot) { setRequests(requestsOf(snapshot)); });
    m_contactsListener = m_store.addSnapshotListener(
        contactsQuery(uid), [this](const store::QuerySnapshot &snapshot) { setContacts(contactsOf(snapshot)); });
}

void ContactService::stopListening()
{
    // The lists keep their last contents; only the updates end.
    m_requestsListener.remove();
    m_contactsListener.remove();
}

QCoro::Task<> ContactService::loadContacts()
{
    assertMainThread();
    QPointer<ContactService> self(this);
    QList<Contact> contacts;
    try {
        auto reading = m_store.getDocuments(contactsQuery(m_session.uid()));
        const store::QuerySnapshot snapshot = co_await std::move(reading);
        contacts = contactsOf(snapshot);
    } catch (const AppError &) {
        // A list that cannot be read shows as empty; the message is for the
        // person's own actions.
    }
    // Also reached after a failed read, with `contacts` still empty. When the service is gone the
    // result is dropped.
    if (self)
        setContacts(std::move(contacts));
}

QCoro::Task<> ContactService::sendRequest(QString address)
{
    assertMainThread();
    QPointer<ContactService> self(this);
    // Uid and profile are copied before the first suspension, so the request carries the profile
    // as it was when sending began, even if it changes during the lookups.
    const QString uid = m_session.uid();
    const User profile = m_session.profile();
    const QString shown = EmailDirectory::normalised(address);
    QString outcome;
    try {
        if (shown.isEmpty()) {
            outcome = tr("Enter an email address.");
        } else {
            auto finding = EmailDirectory::findUid(m_store, shown);
            const std::optional<QString> recipient = co_await std::move(finding);
            // The next step calls a member and uses `m_store`, so a destroyed service must end
            // here.
            if (!self)
                co_return;
            if (!recipient) {
                outcome = tr("No account found for %1.").arg(shown);
            } else {
                auto checking = reasonNotToAsk(*recipient, shown);
                outcome = co_await std::move(checking);
                if (!self)
                    co_return;
                // An empty outcome is the go-ahead from reasonNotToAsk; otherwise its text is
                // already the message to show.
                if (outcome.isEmpty()) {
                    // The path is made of the recipient's and the sender's uid, so asking again
                    // after a decline writes to the same document instead of adding a second one.
                    auto writing =
                        m_store.setDocument(StorePaths::contactRequest(*recipient, uid), requestFrom(uid, profile));
                    co_await std::move(writing);
                    outcome = tr("Request sent to %1.").arg(shown);
                }
            }
        }
    } catch (const AppError &error) {
        outcome = error.description();
    }
    if (self)
        setMessage(outcome);
}

QCoro::Task<QString> ContactService::reasonNotToAsk(QString recipientUid, QString shownAddress)
{
    const QString uid = m_session.uid();
    if (recipientUid == uid)
        co_return tr("That is your own address: ask someone else.");
    // The reads may outlive the service, and the store too.
    QPointer<store::DocumentStore> store(&m_store);
    auto readingContact = store->getDocument(StorePaths::contact(uid, recipientUid));
    const store::DocumentSnapshot contact = co_await std::move(readingContact);
    // Empty normally means the request may be sent. Here it cannot cause a write: the store
    // outlives the service, so sendRequest finds its own pointer null and stops.
    if (!store)
        co_return QString();
    auto readingRequest = store->getDocument(StorePaths::contactRequest(recipientUid, uid));
    const store::DocumentSnapshot request = co_await std::move(readingRequest);
    const QString status = request.exists() ? DocumentReader::textOr(request.data(), requestStatusKey, {}) : QString();
    // Tested before "pending", so an existing contact decides the answer even if a request is
    // still waiting.
    if (contact.exists() || status == QLatin1String("accepted"))
        co_return tr("%1 is already one of your contacts.").arg(shownAddress);
    if (status == QLatin1String("pending"))
        co_return tr("Your request to %1 is still waiting for an answer.").arg(shownAddress);
    // Reached when there is no request yet or its status is another one, such as "declined".
    co_return QString();
}

QCoro::Task<> ContactService::respond(ContactRequest request, bool accept)
{
    assertMainThread();
    QPointer<ContactService> self(this);
    const QString uid = m_session.uid();
    try {
        if (!accept) {
            auto answering = m_store.updateDocument(StorePaths::contactRequest(uid, request.id),
                                                    {{requestStatusKey, QStringLiteral("declined")}});
            co_await std::move(answering);
            co_return;
        }
        auto accepting = acceptRequest(uid, request);
        co_await std::move(accepting);
        // acceptRequest also returns normally when the store has gone, so this check is needed
        // before calling a member.
        if (!self)
            co_return;
        auto loading = loadContacts();
        co_await std::move(loading);
    } catch (const AppError &error) {
        if (self)
            setMessage(error.description());
    }
}

// The asker as their profile says (readable while the request waits), never
// as the request says; the request's id is the asker's uid.
QCoro::Task<> ContactService::acceptRequest(QString uid, ContactRequest request)
{
    // Copied before the read because the session may be gone afterwards. Past that point only
    // locals and parameters are used, so the commit still goes ahead if the service is destroyed
    // but the store remains.
    const User profile = m_session.profile();
    QPointer<store::DocumentStore> store(&m_store);
    auto reading = store->getDocument(StorePaths::user(request.id));
    const store::DocumentSnapshot asker = co_await std::move(reading);
    if (!store)
        co_return;
    // respond catches this and shows its text; nothing has been written yet.
    if (!asker.exists())
        throw AppError(errorDomain::contactService, -1, tr("The account that sent this request no longer exists."));
    const store::Map &askerProfile = asker.data();
    store::WriteBatch batch = store->batch();
    // If B asked A, `uid` is A and `request.id` is B: A's request from B becomes "accepted", B's
    // profile is saved among A's contacts, and A's profile among B's.
    batch.updateDocument(StorePaths::contactRequest(uid, request.id), {{requestStatusKey, QStringLiteral("accepted")}});
    batch.setDocument(StorePaths::contact(uid, request.id),
                      contactDocument(request.id, DocumentReader::textOr(askerProfile, QStringLiteral("email"), {}),
                                      DocumentReader::textOr(askerProfile, QStringLiteral("fullName"), {}),
                                      DocumentReader::textOr(askerProfile, QStringLiteral("profileImageUrl"), {})));
    batch.setDocument(
        StorePaths::contact(request.id, uid),
        contactDocument(uid, profile.email, profile.fullName, profile.profileImageUrl.value_or(QString())));
    auto committing = batch.commit();
    co_await std::move(committing);
}

void ContactService::setContacts(QList<Contact> contacts)
{
    m_contacts = std::move(contacts);
    emit contactsChanged();
}

void ContactService::setRequests(QList<ContactRequest> requests)
{
    m_requests = std::move(requests);
    emit requestsChanged();
}

// Notifies even when the text is unchanged, so the same failure twice in a row is announced twice.
void ContactService::setMessage(const QString &message)
{
    m_message = message;
    emit messageChanged();
}

} // namespace quorvel

#include "moc_ContactService.cpp"
