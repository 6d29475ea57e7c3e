#pragma once

#include "services/AccountSession.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QString>

namespace quorvel {

// The library window. For now its frame: the product name and the signed-in
// user of the session it is handed, with signing out.
class LibraryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
public:
    explicit LibraryViewModel(QObject *parent = nullptr);

    QString productName() const;
    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);
    QString userName() const;
    QString userEmail() const;

    Q_INVOKABLE void signOut();

signals:
    void sessionChanged();
    void userChanged();

private:
    QPointer<AccountSession> m_session;
};

} // namespace quorvel
