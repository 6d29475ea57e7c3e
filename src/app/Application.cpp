/*
 * Installs the environment and the localization for one edition, then loads the main QML window.
 */
#include "Application.h"

#include "platform/system/Environment.h"
#include "platform/system/Localization.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

namespace quorvel {

Application::Application(const AppInfo &appInfo, QObject *parent)
    : QObject(parent)
    , m_appInfo(appInfo)
{
    Environment::install(Environment::makeDefault(appInfo));
    Localization::install(new Localization(this));
}

bool Application::load(QQmlApplicationEngine &engine)
{
    // Set before loading, because bindings evaluated while the window is created may already read
    // `application`.
    engine.rootContext()->setContextProperty(QStringLiteral("application"), this);
    engine.load(QUrl(QStringLiteral("qrc:/Quorvel/qml/Main.qml")));
    return !engine.rootObjects().isEmpty();
}

} // namespace quorvel
