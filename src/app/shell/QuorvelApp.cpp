#include "QuorvelApp.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/AppTheme.h"
#include "app/shell/CaretBlinkLimit.h"
#include "app/shell/LocalOnlyNetworkAccessFactory.h"
#include "app/shell/QmlTypes.h"

#include "platform/providers/ProviderId.h"
#include "platform/secrets/SecretStore.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "platform/system/TerminationSignals.h"
#include "services/StoreAccessRules.h"
#include "transcription/ChunkFolder.h"
#include "transcription/ModelCoordinator.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QThreadPool>

namespace quorvel {

QuorvelApp::QuorvelApp(const AppInfo &appInfo, std::shared_ptr<Environment> environment, QObject *parent)
    : QObject(parent)
{
    nameApplication(appInfo);
    Environment::install(environment ? std::move(environment) : Environment::makeDefault(appInfo));
    PrivateTemporaryFolder::removeLeftovers();
    // The chunk files of transcription runs a kill or a crash cut short.
    ChunkFolder::removeLeftovers();
    m_services = std::make_unique<AppServices>();
    m_delegate = std::make_unique<AppDelegate>(m_services->recordings());
    installAccessRules(m_services->store());
    Localization::install(new Localization(this));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    AppTheme::apply(AppTheme::systemScheme());
    registerQmlTypes();
}

void QuorvelApp::nameApplication(const AppInfo &appInfo)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(appInfo.productName());
    QGuiApplication::setApplicationDisplayName(appInfo.productName());
    // The desktop knows the window by its entry's name, and draws the
    // edition's icon from the icon theme (installed) or the resources.
    QGuiApplication::setDesktopFileName(appInfo.applicationId());
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        appInfo.applicationId(), QIcon(QStringLiteral(":/appicons/%1.svg").arg(appInfo.applicationId()))));
}

QuorvelApp::~QuorvelApp()
{
    // Work on the pool may still use a service: it ends first.
    QThreadPool::globalInstance()->waitForDone();
    m_delegate.reset();
    m_services.reset();
    // "Open with…" files and whatever work left behind.
    PrivateTemporaryFolder::removeAll();
    // The chunk files of a transcription run still under way at Quit.
    ChunkFolder::removeOwn();
}

int QuorvelApp::run()
{
    // A logout, `kill` or Ctrl+C in a terminal ends the app as Quit does.
    TerminationSignals terminationSignals;
    connect(&terminationSignals, &TerminationSignals::terminationRequested, qGuiApp, &QCoreApplication::quit);
    CaretBlinkLimit caretBlinkLimit(Environment::current().clock());
    QQmlApplicationEngine engine;
    LocalOnlyNetworkAccessFactory::install(engine);
    AppServices::attach(engine, *m_services);
    // The module "Quorvel" (views, their C++ types, icons) lives in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QString::fromLatin1(mainWindowUrl)));
    if (engine.rootObjects().isEmpty())
        return 1;
    startBackgroundLoading();
    return QGuiApplication::exec();
}

// Once the window is up: the service keys from the secret store, the
// speech model, which an on-device run waits for should it start first, and
// the copies document imports a crash cut short left.
void QuorvelApp::startBackgroundLoading()
{
    QStringList services;
    for (ProviderId provider : allProviders)
        services.append(providerName(provider));
    detached(m_services->secrets().load(services), QStringLiteral("Reading the service keys"));
    detached(m_services->modelCoordinator().loadModel(), QStringLiteral("Loading the speech model"));
    detached(m_services->documents().removeAbandonedCopies(), QStringLiteral("Removing abandoned document copies"));
}

} // namespace quorvel

#include "moc_QuorvelApp.cpp"
