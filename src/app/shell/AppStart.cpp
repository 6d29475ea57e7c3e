/*
 * Starts the program: names it, installs the environment, then either runs the application or
 * passes the start on to the copy that already holds the data folder.
 */
#include "AppStart.h"

#include "QuorvelApp.h"
#include "SingleInstance.h"

#include "platform/system/Environment.h"

#include <QGuiApplication>

namespace quorvel {

int AppStart::run(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const AppInfo edition = AppInfo::fromExecutableName(QString::fromLocal8Bit(argv[0]));
    QuorvelApp::nameApplication(edition);
    // One environment for the hand-over and the application alike.
    const std::shared_ptr<Environment> environment = Environment::makeDefault(edition);
    Environment::install(environment);
    // Declared before app, so it is destroyed after it and lasts through the whole run.
    SingleInstance instance(environment->paths().dataFolder());
    if (!instance.claim())
        return instance.handOver(edition.productName());
    QuorvelApp app(edition, environment);
    return app.run();
}

} // namespace quorvel
