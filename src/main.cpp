#include "app/QuorvelApp.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    quorvel::QuorvelApp app(quorvel::AppInfo::fromExecutableName(QString::fromLocal8Bit(argv[0])));
    return app.run();
}
