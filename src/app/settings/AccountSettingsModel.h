#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

class AppServices;

class AccountSession;

// The Account tab of the settings window: the signed-in profile, signing out
// after a confirmation, deleting the account with all of its data, and the
// shared server's address.
//
// The profile shown is the signed-in account's session's. Deleting is
// AuthService::deleteAccount; its failure is shown in the "Error" alert, and
// since nothing after the failed step has happened, the user can try again.
class AccountSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY userChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY userChanged)
    Q_PROPERTY(QString syncNote READ syncNote NOTIFY servicesChanged)
    Q_PROPERTY(QString signOutTitle READ signOutTitle CONSTANT)
    Q_PROPERTY(bool confirmSignOut READ confirmSignOut WRITE setConfirmSignOut NOTIFY confirmSignOutChanged)
    Q_PROPERTY(QString signOutMessage READ signOutMessage NOTIFY confirmSignOutChanged)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(bool isDeleting READ isDeleting NOTIFY isDeletingChanged)
    Q_PROPERTY(bool isErrorPresented READ isErrorPresented WRITE setErrorPresented NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // The "Server address" section.
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverAddressChanged)
    Q_PROPERTY(QString serverNote READ serverNote NOTIFY serverAddressChanged)
    Q_PROPERTY(QString serverAddressError READ serverAddressError NOTIFY serverAddressChanged)
public:
    explicit AccountSettingsModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    bool hasUser() const;
    // The profile's name, or "—" when it is empty.
    QString nameText() const;
    // The profile's e-mail, or "Guest" when it is empty.
    QString emailText() const;
    QString syncNote() const;
    // "Sign out of <product>?"
    QString signOutTitle() const;

    bool confirmSignOut() const { return m_confirmSignOut; }
    // What signing out stops, named when the confirmation opens: the
    // recording in progress, which is stopped and saved first, and the
    // session's work; empty when none of it runs.
    const QString &signOutMessage() const { return m_signOutMessage; }
    void setConfirmSignOut(bool confirm);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool confirm);
    bool isDeleting() const { return m_isDeleting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool isErrorPresented() const { return m_errorMessage.has_value(); }
    // Dismissing the alert clears the message; presenting it does nothing.
    void setErrorPresented(bool presented);

    // The sign-out dialog's action.
    Q_INVOKABLE void signOut();
    // The "Delete" button of the alert: starts the deletion and returns.
    Q_INVOKABLE void startDeletingAccount();
    // Runs the deletion; never throws. Does nothing without a signed-in account.
    QCoro::Task<> deleteAccount();

    // "Server address": the saved address (empty: off), what it means now,
    // and why the last one entered was not saved. A saved address takes
    // effect at the next start, when the store and the accounts are made.
    QString serverAddress() const;
    QString serverNote() const;
    const QString &serverAddressError() const { return m_serverAddressError; }
    // Saves `address` (empty turns the server off) when it can be read;
    // false, with serverAddressError, when not.
    Q_INVOKABLE bool saveServerAddress(const QString &address);

signals:
    void servicesChanged();
    void serverAddressChanged();
    void userChanged();
    void confirmSignOutChanged();
    void confirmDeleteChanged();
    void isDeletingChanged();
    void errorMessageChanged();

private:
    void followSession();
    QString signOutWarning() const;
    void setDeleting(bool deleting);
    void setErrorMessage(std::optional<QString> message);

    QPointer<AccountSession> m_session;
    bool m_confirmSignOut = false;
    QString m_signOutMessage;
    bool m_confirmDelete = false;
    bool m_isDeleting = false;
    std::optional<QString> m_errorMessage;
    QString m_serverAddressError;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
