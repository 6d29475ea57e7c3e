/*
 * Backs the sign-in form: each setter stores a field and signals the values worked out from it,
 * and submit() hands copies of the form to the coroutine send(). That coroutine makes the account
 * call, then fetches the user. Alert state is not kept here but read from AuthService, whose
 * change signals are passed on as alertChanged once setServices() has connected them. m_isWorking
 * spans a request and holds back a second one.
 */
#include "AuthViewModel.h"

#include "app/shell/AppServices.h"

#include "platform/system/AssignIfChanged.h"
#include "services/AuthService.h"
#include "services/UserService.h"

#include "models/Edition.h"
#include "models/EditionPages.h"

#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace quorvel {

namespace {

// Counts grapheme clusters rather than UTF-16 units, so an "e" followed by a combining accent
// counts as one character, not two. The finder starts at position 0 and returns -1 past the end:
// "abc" gives 1, 2, 3, then -1, hence 3, and an empty text gives 0.
int userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

AuthViewModel::AuthViewModel(QObject *parent)
    : QObject(parent)
{
}

void AuthViewModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services) {
        AuthService &auth = m_services->auth();
        connect(&auth, &AuthService::showErrorChanged, this, &AuthViewModel::alertChanged);
        connect(&auth, &AuthService::authErrorChanged, this, &AuthViewModel::alertChanged);
    }
    // The alert properties read through m_services, so a new object can change them without any
    // signal of its own.
    emit alertChanged();
    emit servicesChanged();
}

void AuthViewModel::setRegistering(bool registering)
{
    if (assignIfChanged(m_isRegistering, registering))
        emit isRegisteringChanged();
    // Sent even when the mode stayed the same; canSubmit, isSubmitEnabled and passwordNote share
    // this signal, and all three depend on the mode.
    emit canSubmitChanged();
}

void AuthViewModel::setEmail(const QString &email)
{
    if (assignIfChanged(m_email, email))
        emit emailChanged();
    emit canSubmitChanged();
}

void AuthViewModel::setPassword(const QString &password)
{
    if (assignIfChanged(m_password, password))
        emit passwordChanged();
    emit canSubmitChanged();
}

void AuthViewModel::setFullName(const QString &fullName)
{
    if (assignIfChanged(m_fullName, fullName))
        emit fullNameChanged();
    emit canSubmitChanged();
}

void AuthViewModel::setFocus(Field focus)
{
    if (assignIfChanged(m_focus, focus))
        emit focusChanged();
}

void AuthViewModel::setWorking(bool working)
{
    if (assignIfChanged(m_isWorking, working))
        emit isWorkingChanged();
    // isSubmitEnabled also depends on m_isWorking but has no signal of its own, so the button
    // would keep its old state without this.
    emit canSubmitChanged();
}

// Leaves m_isWorking out, which is why submit() tests it separately.
bool AuthViewModel::canSubmit() const
{
    return !m_email.isEmpty() && isPasswordLongEnough() && (!m_isRegistering || !m_fullName.trimmed().isEmpty());
}

bool AuthViewModel::isPasswordLongEnough() const
{
    return userPerceivedLength(m_password) >= minimumPasswordLength;
}

// While registering, a password of 5 characters gives the note and one of 6 gives an empty string.
QString AuthViewModel::passwordNote() const
{
    if (!m_isRegistering || isPasswordLongEnough())
        return {};
    return localized(QStringLiteral("At least %n character(s)"), minimumPasswordLength);
}

// Needs both the flag and an error: a raised flag without an error presents nothing.
bool AuthViewModel::isAlertPresented() const
{
    return m_services && m_services->auth().showError() && m_services->auth().authError().has_value();
}

QString AuthViewModel::alertMessage() const
{
    return m_services ? m_services->auth().errorDescription() : QString();
}

bool AuthViewModel::isLectureEdition() const
{
    // The qualified name calls the free function; unqualified, the call would find this method and
    // recurse without end.
    return quorvel::isLectureEdition();
}

QString AuthViewModel::headerSymbol() const
{
    return isLectureEdition() ? QStringLiteral("graduationcap.fill") : QStringLiteral("waveform");
}

QString AuthViewModel::productName() const
{
    return Environment::current().appInfo().productName();
}

QString AuthViewModel::tagline() const
{
    return isLectureEdition() ? QStringLiteral("Record lectures. Study smarter.")
                              : QStringLiteral("Record. Transcribe. Understand.");
}

QString AuthViewModel::guidance() const
{
    if (m_services && m_services->serverAddress())
        return localized(QStringLiteral("Your account is on your team's server: sign in with it on any computer "
                                        "that uses the server."));
    return localized(QStringLiteral("Your account and recordings stay on this computer."));
}

QUrl AuthViewModel::appStoreURL() const
{
    // Qualified for the same reason as in isLectureEdition().
    return quorvel::appStoreURL();
}

QString AuthViewModel::title() const
{
    return localized(m_isRegistering ? QStringLiteral("Create your account") : QStringLiteral("Welcome back"));
}

QString AuthViewModel::submitTitle() const
{
    return localized(m_isRegistering ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
}

QString AuthViewModel::switchModeTitle() const
{
    return localized(m_isRegistering ? QStringLiteral("I already have an account")
                                     : QStringLiteral("New here? Create an account"));
}

void AuthViewModel::submit()
{
    if (!canSubmit() || m_isWorking)
        return;
    // Set before the coroutine starts, so a second call arriving during the request stops at the
    // check above.
    setWorking(true);
    // A name is kept without the spaces around it: they were never meant.
    detached(send(m_isRegistering, m_email, m_password, m_fullName.trimmed()), QStringLiteral("Signing in"));
}

// Takes its arguments by value because they must outlive submit(): the coroutine's frame keeps
// them across each co_await, and later typing in the form does not alter a running request.
QCoro::Task<> AuthViewModel::send(bool registering, QString email, QString password, QString fullName)
{
    // Turns null if the view model is destroyed while a request is awaited; members may be touched
    // after a co_await only through this pointer.
    QPointer<AuthViewModel> self(this);
    // The services may end while a step runs: the rest goes with them.
    QPointer<AppServices> services(m_services);
    if (!services)
        co_return;
    AuthService &auth = services->auth();
    if (registering) {
        auto creating = auth.createAccount(email, password, fullName, QString());
        co_await std::move(creating);
    } else {
        auto signingIn = auth.signIn(email, password);
        co_await std::move(signingIn);
    }
    // After a successful account call this publishes the profile, which
    // takes the root view to the library; a failure changes nothing here.
    try {
        // Checked again because the services may have ended during the await above, which would
        // leave the reference `auth` dangling too.
        if (!services)
            co_return;
        auto fetching = services->users().fetchUser();
        co_await std::move(fetching);
    } catch (const std::exception &) {
        // Ignored: the screen stays, and the user can try again.
    }
    if (self)
        self->setWorking(false);
}

void AuthViewModel::toggleMode()
{
    // The mode must change first, since firstField() reads it: leaving sign-in mode gives
    // Field::Name, coming back gives Field::Email.
    setRegistering(!m_isRegistering);
    setFocus(firstField());
}

void AuthViewModel::appear()
{
    setFocus(firstField());
}

AuthViewModel::Field AuthViewModel::firstField() const
{
    return m_isRegistering ? Field::Name : Field::Email;
}

// Lowers the flag in AuthService, where the alert state lives; isAlertPresented() then reads false
// even though the error itself is not cleared here.
void AuthViewModel::dismissAlert()
{
    if (m_services)
        m_services->auth().setShowError(false);
}

} // namespace quorvel

#include "moc_AuthViewModel.cpp"
