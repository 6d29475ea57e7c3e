/*
 * Sets the process up in the constructor, shows the QML window in run() and ends the shared
 * services in the destructor.
 */
#include "QuorvelApp.h"

#include "AppTheme.h"
#include "AppDelegate.h"
#include "QmlTypes.h"

#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/SharedInstance.h"
#include "services/StoreAccessRules.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QThreadPool>

namespace quorvel {

QuorvelApp::QuorvelApp(const AppInfo &appInfo, QObject *parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
{
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(appInfo.productName());
    QGuiApplication::setApplicationDisplayName(appInfo.productName());
    QGuiApplication::setDesktopFileName(appInfo.applicationId());
    Environment::install(Environment::makeDefault(appInfo));
    installAccessRules(store::DocumentStore::shared());
    // As a child of the application it is deleted after the destructor's body, so it outlives the
    // services reset there.
    Localization::install(new Localization(this));
    // The style has to be chosen before QML that uses Qt Quick Controls is loaded, which happens
    // in run().
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    AppTheme::apply(AppTheme::systemScheme());
    registerQmlTypes();
}

QuorvelApp::~QuorvelApp()
{
    // Work on the pool may still use a service: it ends first.
    QThreadPool::globalInstance()->waitForDone();
    SharedInstanceRegistry::resetAll();
}

int QuorvelApp::run()
{
    // Being local, the engine takes its QML objects down before run() returns, while the services
    // still exist.
    QQmlApplicationEngine engine;
    // The module "Quorvel" (views, their C++ types, icons) lives in the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QString::fromLatin1(mainWindowUrl)));
    // A failed load leaves no root object; entering the event loop then would leave a process
    // without a window.
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}

} // namespace quorvel
