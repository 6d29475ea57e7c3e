#pragma once

#include "app/contacts/PersonListModel.h"

#include "services/AccountSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class ContactService;

// The state of the contacts panel (contacts/ContactsPanel.qml) over the
// session's ContactService: the pending requests and the contacts as list
// models, the service's last message, the address the own QR code shows,
// and a scanned address waiting to be confirmed before it is asked. Sending
// and answering run on the service, to their end even when the panel goes.
// Main thread only.
class ContactsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(quorvel::PersonListModel *requests READ requests CONSTANT)
    Q_PROPERTY(quorvel::PersonListModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(bool hasRequests READ hasRequests NOTIFY requestsChanged)
    // "Contacts (<count>)".
    Q_PROPERTY(QString contactsTitle READ contactsTitle NOTIFY contactsChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The own profile's address as stored: the content of the own QR code.
    Q_PROPERTY(QString ownEmail READ ownEmail NOTIFY ownEmailChanged)
    // Under the own code: how others read it (the scanner of this
    // application, on their computer).
    Q_PROPERTY(QString scanHint READ scanHint CONSTANT)
    // A scanned code's text waiting for confirmation; empty when none.
    Q_PROPERTY(QString scannedAddress READ scannedAddress NOTIFY scannedAddressChanged)
public:
    explicit ContactsPanelModel(QObject *parent = nullptr);
    ~ContactsPanelModel() override;

    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);
    PersonListModel *requests() { return &m_requests; }
    PersonListModel *contacts() { return &m_contacts; }
    bool hasRequests() const { return m_requests.rowCount() > 0; }
    QString contactsTitle() const;
    QString message() const;
    QString ownEmail() const;
    static QString scanHint();
    QString scannedAddress() const { return m_scannedAddress; }

    // The "Send Request" button's condition; Return in the field sends anyway.
    Q_INVOKABLE bool canSend(const QString &address) const;
    // The panel came on screen or left it: the live lists follow or stop.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void send(const QString &address);
    Q_INVOKABLE void answer(const QString &requestId, bool accept);
    Q_INVOKABLE void copyEmail(const QString &email);
    // A code read by the scanner, then its confirmation or dismissal.
    Q_INVOKABLE void takeScannedCode(const QString &text);
    Q_INVOKABLE void confirmScannedAddress();
    Q_INVOKABLE void dismissScannedAddress();

signals:
    void sessionChanged();
    void requestsChanged();
    void contactsChanged();
    void messageChanged();
    void ownEmailChanged();
    void scannedAddressChanged();

private:
    ContactService *service() const;
    void showRequests();
    void showContacts();
    void setScannedAddress(const QString &address);

    QPointer<AccountSession> m_session;
    PersonListModel m_requests;
    PersonListModel m_contacts;
    QString m_scannedAddress;
    bool m_appeared = false;
};

} // namespace quorvel
