#include "app/Application.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const auto appInfo = quorvel::AppInfo::fromExecutableName(QString::fromLocal8Bit(argv[0]));
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(appInfo.productName());
    QGuiApplication::setDesktopFileName(appInfo.applicationId());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    quorvel::Application application(appInfo);
    QQmlApplicationEngine engine;
    if (!application.load(engine))
        return 1;
    return QGuiApplication::exec();
}
