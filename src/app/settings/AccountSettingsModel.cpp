#include "AccountSettingsModel.h"

#include "app/shell/AppServices.h"
#include "workflows/RecordingWorkRegistry.h"

#include "platform/store/ServerAddress.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"

#include <QPointer>

namespace quorvel {

AccountSettingsModel::AccountSettingsModel(QObject *parent)
    : QObject(parent)
{
}

void AccountSettingsModel::followSession()
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = m_services ? m_services->sessions().session() : nullptr;
    if (m_session)
        connect(m_session, &AccountSession::profileChanged, this, &AccountSettingsModel::userChanged);
    emit userChanged();
}

void AccountSettingsModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services)
        connect(&m_services->sessions(), &SessionManager::sessionChanged, this, &AccountSettingsModel::followSession);
    followSession();
    emit servicesChanged();
    // The note depends on the server the services use: a view that read it
    // before they were set must read it again.
    emit serverAddressChanged();
}

bool AccountSettingsModel::hasUser() const
{
    return m_session;
}

QString AccountSettingsModel::nameText() const
{
    const QString name = m_session ? m_session->userName() : QString();
    return name.isEmpty() ? QStringLiteral("—") : name;
}

QString AccountSettingsModel::emailText() const
{
    const QString email = m_session ? m_session->userEmail() : QString();
    return email.isEmpty() ? localized(QStringLiteral("Guest")) : email;
}

QString AccountSettingsModel::syncNote() const
{
    const QString product = Environment::current().appInfo().productName();
    if (m_services && m_services->serverAddress())
        return localized(QStringLiteral("%1 keeps your audio files on this computer, and your account, recordings and "
                                        "summaries on the server."))
            .arg(product);
    return localized(QStringLiteral("%1 keeps your account, recordings and summaries on this computer.")).arg(product);
}

QString AccountSettingsModel::signOutTitle() const
{
    return localized(QStringLiteral("Sign out of ")) + Environment::current().appInfo().productName()
        + QStringLiteral("?");
}

void AccountSettingsModel::setConfirmSignOut(bool confirm)
{
    if (m_confirmSignOut == confirm)
        return;
    m_confirmSignOut = confirm;
    m_signOutMessage = confirm ? signOutWarning() : QString();
    emit confirmSignOutChanged();
}

// What signing out ends: the recording in progress is stopped and saved
// first (SessionManager does it), the session's work stops.
QString AccountSettingsModel::signOutWarning() const
{
    if (!m_services)
        return {};
    QStringList warnings;
    if (m_services->recordings().isRecording())
        warnings.append(tr("The recording in progress will be stopped and saved first."));
    const QStringList running = m_services->workflows().registry().runningWork();
    if (!running.isEmpty())
        warnings.append(tr("Signing out stops what is still running: %1.").arg(running.join(QStringLiteral("; "))));
    return warnings.join(QLatin1Char(' '));
}

void AccountSettingsModel::setConfirmDelete(bool confirm)
{
    if (assignIfChanged(m_confirmDelete, confirm))
        emit confirmDeleteChanged();
}

void AccountSettingsModel::setErrorPresented(bool presented)
{
    if (!presented)
        setErrorMessage(std::nullopt);
}

// The session's work (a transcription, a reply, a summary) ends with the
// session; the confirmation named it.
void AccountSettingsModel::signOut()
{
    setConfirmSignOut(false);
    // A failure is logged by the service; the tab then stays signed in.
    if (m_services)
        m_services->auth().signOut();
}

void AccountSettingsModel::startDeletingAccount()
{
    setConfirmDelete(false);
    detached(deleteAccount(), QStringLiteral("Deleting the account"));
}

QCoro::Task<> AccountSettingsModel::deleteAccount()
{
    if (!m_session || !m_services)
        co_return;
    QPointer<AccountSettingsModel> self(this);
    setDeleting(true);
    // The deletion runs to its end even when the settings window closes
    // meanwhile; only the tab's own state needs the tab.
    std::optional<QString> failure;
    try {
        auto deleting = m_services->auth().deleteAccount();
        co_await deleting;
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    setDeleting(false);
    if (failure)
        setErrorMessage(failure);
}

void AccountSettingsModel::setDeleting(bool deleting)
{
    if (assignIfChanged(m_isDeleting, deleting))
        emit isDeletingChanged();
}

void AccountSettingsModel::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

QString AccountSettingsModel::serverAddress() const
{
    return Environment::current()
        .preferences()
        .stringValue(QLatin1String(AppServices::serverAddressKey))
        .value_or(QString());
}

QString AccountSettingsModel::serverNote() const
{
    const QString product = Environment::current().appInfo().productName();
    const QString saved = serverAddress();
    const std::optional<QString> inUse = m_services ? m_services->serverAddress() : std::nullopt;
    // The environment's server wins over the saved address, now and at the
    // next start: what is typed here changes nothing while it is set.
    if (inUse && AppServices::isServerAddressFromEnvironment())
        return localized(QStringLiteral("Your account and data are on the server that QUORVEL_SERVER_ADDRESS names, "
                                        "shared with your team. An address saved here is used once that variable "
                                        "is unset."));
    // An address that could not be saved would be lost at the next start:
    // what is said is what stays in effect (the window says it was not saved).
    const bool kept = !Environment::current().preferences().saveFailure();
    if (saved != inUse.value_or(QString()) && kept)
        return localized(QStringLiteral("The new setting takes effect the next time you open %1.")).arg(product);
    if (inUse)
        return localized(QStringLiteral("Your account and data are on this server, shared with your team."));
    return localized(QStringLiteral("Off: your account and data stay on this computer. Enter the address of your "
                                    "team's PostgreSQL server to share recordings between computers."));
}

bool AccountSettingsModel::saveServerAddress(const QString &address)
{
    const QString text = address.trimmed();
    QString error;
    if (!text.isEmpty()) {
        try {
            store::ServerAddress{text};
        } catch (const AppError &failure) {
            error = failure.description();
        }
    }
    if (error.isEmpty()) {
        Preferences &preferences = Environment::current().preferences();
        if (text.isEmpty())
            preferences.remove(QLatin1String(AppServices::serverAddressKey));
        else
            preferences.setValue(QLatin1String(AppServices::serverAddressKey), text);
    }
    m_serverAddressError = error;
    emit serverAddressChanged();
    return error.isEmpty();
}

} // namespace quorvel

#include "moc_AccountSettingsModel.cpp"
