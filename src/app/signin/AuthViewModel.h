#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

class AppServices;

class AuthService;

// The sign-in screen: signs in or creates an e-mail and password account.
// Holds the form, its mode and the rules for sending it; failures reported by
// AuthService are shown in an alert while its `showError` is set. The root
// view replaces this screen once the signed-in user's profile is loaded.
class AuthViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isRegistering READ isRegistering WRITE setRegistering NOTIFY isRegisteringChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString fullName READ fullName WRITE setFullName NOTIFY fullNameChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(Field focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool isSubmitEnabled READ isSubmitEnabled NOTIFY canSubmitChanged)
    Q_PROPERTY(QString passwordNote READ passwordNote NOTIFY canSubmitChanged)
    Q_PROPERTY(bool isAlertPresented READ isAlertPresented NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
    Q_PROPERTY(bool isLectureEdition READ isLectureEdition CONSTANT)
    Q_PROPERTY(QString headerSymbol READ headerSymbol CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString tagline READ tagline CONSTANT)
    Q_PROPERTY(QString guidance READ guidance NOTIFY servicesChanged)
    Q_PROPERTY(QUrl appStoreURL READ appStoreURL CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY isRegisteringChanged)
    Q_PROPERTY(QString submitTitle READ submitTitle NOTIFY isRegisteringChanged)
    Q_PROPERTY(QString switchModeTitle READ switchModeTitle NOTIFY isRegisteringChanged)
public:
    enum class Field { None, Name, Email, Password };
    Q_ENUM(Field)

    static constexpr int minimumPasswordLength = 6;

    explicit AuthViewModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    bool isRegistering() const { return m_isRegistering; }
    void setRegistering(bool registering);
    const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    const QString &fullName() const { return m_fullName; }
    void setFullName(const QString &fullName);
    bool isWorking() const { return m_isWorking; }
    Field focus() const { return m_focus; }
    void setFocus(Field focus);

    // The form may be sent: an e-mail (not trimmed), a password of at least
    // six user-perceived characters and, when registering, a name that is
    // more than spaces.
    bool canSubmit() const;
    bool isSubmitEnabled() const { return canSubmit() && !m_isWorking; }
    // Why "Create Account" stays disabled while the password is too short:
    // "At least 6 characters"; empty otherwise and when signing in.
    QString passwordNote() const;

    bool isAlertPresented() const;
    QString alertMessage() const;

    bool isLectureEdition() const;
    QString headerSymbol() const;
    QString productName() const;
    QString tagline() const;
    QString guidance() const;
    // The running edition's web page, linked from the header; empty (no
    // link) when the build set no address for this edition.
    QUrl appStoreURL() const;
    QString title() const;
    QString submitTitle() const;
    QString switchModeTitle() const;

    // Sends the form once: nothing happens while it cannot be sent or while
    // a request runs.
    Q_INVOKABLE void submit();
    // Switches the mode; the new form's first field takes the focus.
    Q_INVOKABLE void toggleMode();
    // The form came into view: its first field takes the focus ("Email" when
    // signing in, "Full name" when creating an account).
    Q_INVOKABLE void appear();
    // The alert's "OK".
    Q_INVOKABLE void dismissAlert();

signals:
    void servicesChanged();
    void isRegisteringChanged();
    void emailChanged();
    void passwordChanged();
    void fullNameChanged();
    void isWorkingChanged();
    void focusChanged();
    void canSubmitChanged();
    void alertChanged();

private:
    QCoro::Task<> send(bool registering, QString email, QString password, QString fullName);
    void setWorking(bool working);
    bool isPasswordLongEnough() const;
    Field firstField() const;

    bool m_isRegistering = false;
    QString m_email;
    QString m_password;
    QString m_fullName;
    bool m_isWorking = false;
    Field m_focus = Field::None;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
