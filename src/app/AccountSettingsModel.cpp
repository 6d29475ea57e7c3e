/*
 * Backs the account settings: it reads the current user's name and email from the shared user
 * service, and signs out or deletes the account. Deletion runs as a detached coroutine in three
 * steps, first the stored data, then the account, then the sign-out; the first failure skips the
 * later steps and becomes the error message. The setters that store a value emit their signal only
 * when it differs from the old one.
 */
#include "AccountSettingsModel.h"

#include "models/StorePaths.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "services/AuthService.h"
#include "services/UserService.h"

#include <QPointer>

namespace quorvel {

namespace {

// Runs one step of the deletion; its error's description, or nothing.
QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> step)
{
    // Turning the exception into a value lets deleteAccount chain its steps with plain conditions
    // and still reset its state after a failure. Only AppError is caught; an exception of another
    // type passes on to the awaiting coroutine.
    try {
        co_await step;
    } catch (const AppError &error) {
        co_return error.description();
    }
    co_return std::nullopt;
}

} // namespace

AccountSettingsModel::AccountSettingsModel(QObject *parent)
    : QObject(parent)
{
    // Name and email are not cached here, so passing on the service's signal is enough to have
    // them read again.
    connect(&UserService::shared(), &UserService::currentUserChanged, this, &AccountSettingsModel::userChanged);
}

bool AccountSettingsModel::hasUser() const
{
    return UserService::shared().hasCurrentUser();
}

QString AccountSettingsModel::nameText() const
{
    const QString name = UserService::shared().currentUserName();
    return name.isEmpty() ? QStringLiteral("—") : name;
}

QString AccountSettingsModel::emailText() const
{
    const QString email = UserService::shared().currentUserEmail();
    return email.isEmpty() ? localized(QStringLiteral("Guest")) : email;
}

QString AccountSettingsModel::syncNote() const
{
    return localized(QStringLiteral("Your recordings and summaries sync with the %1 apps for iPhone and iPad "
                                    "through this account."))
        .arg(Environment::current().appInfo().productName());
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
    emit confirmSignOutChanged();
}

void AccountSettingsModel::setConfirmDelete(bool confirm)
{
    if (m_confirmDelete == confirm)
        return;
    m_confirmDelete = confirm;
    emit confirmDeleteChanged();
}

void AccountSettingsModel::setErrorPresented(bool presented)
{
    // Only dismissal has an effect, by clearing the message; true is ignored because there would
    // be no text to show with it.
    if (!presented)
        setErrorMessage(std::nullopt);
}

void AccountSettingsModel::signOut()
{
    setConfirmSignOut(false);
    // A failure is logged by the service; the tab then stays signed in.
    AuthService::shared().signOut();
}

void AccountSettingsModel::startDeletingAccount()
{
    setConfirmDelete(false);
    detached(deleteAccount(), QStringLiteral("Deleting the account"));
}

QCoro::Task<> AccountSettingsModel::deleteAccount()
{
    const std::optional<AuthUser> account = AuthClient::shared().currentUser();
    if (!account)
        co_return;
    // This object can be destroyed during one of the awaits below, so self is tested before
    // members are touched again. The steps in between use only shared services and the copied
    // account.
    QPointer<AccountSettingsModel> self(this);
    setDeleting(true);
    // The routine runs to its end even when the settings window closes
    // meanwhile; only the tab's own state needs the tab.
    auto removingData = failureOf(deleteStoredData(account->uid));
    std::optional<QString> failure = co_await removingData;
    // The data goes first, while the account still exists. The user is looked up again because the
    // sign-in may have ended during the await; the account step is then skipped, but signing out
    // still runs.
    if (!failure && AuthClient::shared().currentUser()) {
        auto removingAccount = failureOf(AuthClient::shared().deleteCurrentUser());
        failure = co_await removingAccount;
    }
    // Reached without a failure only when the earlier steps succeeded or were skipped, so a failed
    // deletion does not lead to a sign-out here.
    if (!failure) {
        auto signingOut = failureOf(UserService::shared().signOut());
        failure = co_await signingOut;
    }
    if (!self)
        co_return;
    setDeleting(false);
    if (failure)
        setErrorMessage(failure);
}

// Collects the deletions in one batch and commits it once at the end, so an error while listing a
// branch leaves the coroutine before the commit. The uid is taken by value because it has to
// outlive the suspensions.
QCoro::Task<> AccountSettingsModel::deleteStoredData(QString uid)
{
    store::DocumentStore &store = store::DocumentStore::shared();
    auto batch = store.batch();
    const QStringList branches = StorePaths::accountBranches(uid);
    for (const QString &top : branches) {
        // The top document goes even when only its branch exists (or neither).
        batch.deleteDocument(top);
        auto listing = store.getDocumentTree(top);
        const std::vector<store::DocumentPath> documents = co_await listing;
        for (const store::DocumentPath &document : documents) {
            // The top document is already in the batch, so it is skipped here if the listing
            // contains it too.
            if (document.toString() != top)
                batch.deleteDocument(document.toString());
        }
    }
    auto committing = batch.commit();
    co_await committing;
}

void AccountSettingsModel::setDeleting(bool deleting)
{
    if (m_isDeleting == deleting)
        return;
    m_isDeleting = deleting;
    emit isDeletingChanged();
}

void AccountSettingsModel::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

} // namespace quorvel
