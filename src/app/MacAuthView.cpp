/*
 * Backs a sign-in and registration form: it holds the typed fields and the mode, derives the texts
 * and the submit condition from them, and runs the account calls. The setters of the mode and the
 * text fields emit their own signal and canSubmitChanged, so a bound button follows the typing.
 * submit() passes the fields to the coroutine send(), and the working flag is up while that runs.
 * Errors stay in the shared AuthService: the alert getters read them on demand and the constructor
 * relays their signals.
 */
#include "MacAuthView.h"

#include "services/AuthService.h"
#include "services/UserService.h"

#include "models/Edition.h"

#include "platform/system/Environment.h"
#include "platform/system/Localization.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace quorvel {

namespace {

// Counts grapheme clusters, so a letter with a combining accent counts once where QString::size()
// gives 2. At the end of the text toNextBoundary() returns -1, which ends the loop; empty text
// gives 0.
int userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

MacAuthView::MacAuthView(QObject *parent)
    : QObject(parent)
{
    AuthService &auth = AuthService::shared();
    // Both signals lead to alertChanged because isAlertPresented() depends on the flag and the
    // error together.
    connect(&auth, &AuthService::showErrorChanged, this, &MacAuthView::alertChanged);
    connect(&auth, &AuthService::authErrorChanged, this, &MacAuthView::alertChanged);
}

void MacAuthView::setRegistering(bool registering)
{
    if (m_isRegistering == registering)
        return;
    m_isRegistering = registering;
    emit isRegisteringChanged();
    emit canSubmitChanged();
}

void MacAuthView::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit emailChanged();
    emit canSubmitChanged();
}

void MacAuthView::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
    emit canSubmitChanged();
}

void MacAuthView::setFullName(const QString &fullName)
{
    if (m_fullName == fullName)
        return;
    m_fullName = fullName;
    emit fullNameChanged();
    emit canSubmitChanged();
}

void MacAuthView::setFocus(Field focus)
{
    if (m_focus == focus)
        return;
    m_focus = focus;
    emit focusChanged();
}

void MacAuthView::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    emit isWorkingChanged();
    emit canSubmitChanged();
}

bool MacAuthView::canSubmit() const
{
    // The name matters only while registering; when signing in, an empty one does not block the
    // form.
    return !m_email.isEmpty() && userPerceivedLength(m_password) >= minimumPasswordLength
           && (!m_isRegistering || !m_fullName.isEmpty());
}

bool MacAuthView::isAlertPresented() const
{
    const AuthService &auth = AuthService::shared();
    // A raised flag without an error presents nothing, so an alert has an error to describe.
    return auth.showError() && auth.authError().has_value();
}

QString MacAuthView::alertMessage() const
{
    return AuthService::shared().errorDescription();
}

bool MacAuthView::isLectureEdition() const
{
    return quorvel::isLectureEdition();
}

QString MacAuthView::headerSymbol() const
{
    return isLectureEdition() ? QStringLiteral("graduationcap.fill") : QStringLiteral("waveform");
}

QString MacAuthView::productName() const
{
    return Environment::current().appInfo().productName();
}

QString MacAuthView::tagline() const
{
    return isLectureEdition() ? QStringLiteral("Record lectures. Study smarter.")
                              : QStringLiteral("Record. Transcribe. Understand.");
}

QString MacAuthView::guidance() const
{
    return localized(QStringLiteral("Use the same account as in the %1 phone app to see the same recordings."))
        .arg(productName());
}

QString MacAuthView::title() const
{
    return localized(m_isRegistering ? QStringLiteral("Create your account") : QStringLiteral("Welcome back"));
}

QString MacAuthView::submitTitle() const
{
    return localized(m_isRegistering ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
}

QString MacAuthView::switchModeTitle() const
{
    return localized(m_isRegistering ? QStringLiteral("I already have an account")
                                     : QStringLiteral("New here? Create an account"));
}

void MacAuthView::submit()
{
    // canSubmit() leaves the working flag out, so it is tested here; otherwise a second click
    // would start a second account call.
    if (!canSubmit() || m_isWorking)
        return;
    // Raised before the call, since send() runs at once up to its first wait and lowers the flag
    // itself at its end.
    setWorking(true);
    send(m_isRegistering, m_email, m_password, m_fullName);
}

// The parameters are values, so the coroutine keeps its own copies while the user edits the fields
// during a wait.
QCoro::Task<> MacAuthView::send(bool registering, QString email, QString password, QString fullName)
{
    // The view may be destroyed during a wait; the pointer is then null and the last step is
    // skipped.
    QPointer<MacAuthView> self(this);
    AuthService &auth = AuthService::shared();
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
        auto fetching = UserService::shared().fetchUser();
        co_await std::move(fetching);
    } catch (const std::exception &) {
        // Ignored: the screen stays, and the user can try again.
    }
    if (self)
        self->setWorking(false);
}

void MacAuthView::toggleMode()
{
    // The typed email, password and name stay as they are across the switch.
    setRegistering(!m_isRegistering);
}

void MacAuthView::appear()
{
    setFocus(Field::Email);
}

void MacAuthView::dismissAlert()
{
    AuthService::shared().setShowError(false);
}

} // namespace quorvel
