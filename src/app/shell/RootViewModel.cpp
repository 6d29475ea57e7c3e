/*
 * Chooses what the main window shows from two facts: whether the start-up check is still running
 * and whether the services hold an open session. appear() launches start(), which records a store
 * problem, awaits the profile and then ends the check; contentChanged makes the view read the
 * choice again. Services must be set before appear(), since start() depends on them.
 */
#include "RootViewModel.h"

#include "app/shell/AppServices.h"

#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"

#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"

#include <QPointer>

namespace quorvel {

namespace {

QString reportOf(const StartupProblem &problem)
{
    // One arg() call fills all three places together, so a "%3" inside the file path stays as it
    // is.
    return localized(QStringLiteral("%1 could not open its data at %2: %3."))
        .arg(Environment::current().appInfo().productName(), problem.filePath, problem.reason);
}

} // namespace

RootViewModel::RootViewModel(QObject *parent)
    : QObject(parent)
{
}

RootViewModel::Content RootViewModel::content() const
{
    // Tested first, so a session that opens during the check does not show the library early.
    if (m_isCheckingSession)
        return Content::Checking;
    return session() ? Content::Library : Content::SignIn;
}

void RootViewModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services)
        connect(&m_services->sessions(), &SessionManager::sessionChanged, this, &RootViewModel::contentChanged);
    emit contentChanged();
    emit servicesChanged();
}

AccountSession *RootViewModel::session() const
{
    return m_services ? m_services->sessions().session() : nullptr;
}

void RootViewModel::appear()
{
    if (m_started)
        return;
    // Set before the task runs, so a second call while the profile is loading starts nothing.
    m_started = true;
    detached(start(), QStringLiteral("Restoring the signed-in state"));
}

QCoro::Task<> RootViewModel::start()
{
    // Notices if this object is destroyed during the await below; its members must not be touched
    // after that.
    QPointer<RootViewModel> self(this);
    Q_ASSERT(m_services);
    AuthService &auth = m_services->auth();
    if (const std::optional<StartupProblem> &problem = auth.startupProblem()) {
        m_startupReport = reportOf(*problem);
        emit startupReportChanged();
    }
    if (auth.isSignedIn()) {
        // A failure is published for the sign-in screen, which then shows.
        auto loading = auth.loadProfile();
        co_await std::move(loading);
        if (!self)
            co_return;
    }
    // The sync folder is set up in the background, signed in or not; the
    // window neither waits for it nor follows it.
    detached(m_services->recordings().setupSyncFolder(), QStringLiteral("Setting up the sync folder"));
    // Cleared only once the profile load has ended, so a signed-in user does not see the sign-in
    // screen in the meantime.
    m_isCheckingSession = false;
    emit contentChanged();
}

void RootViewModel::dismissStartupReport()
{
    if (m_startupReport.isEmpty())
        return;
    m_startupReport.clear();
    emit startupReportChanged();
}

} // namespace quorvel

#include "moc_RootViewModel.cpp"
