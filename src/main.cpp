#include "app/shell/QuorvelApp.h"
#include "app/shell/SingleInstance.h"

#include "platform/system/EndProcess.h"
#include "platform/system/Paths.h"

#include <QGuiApplication>

namespace {

int runApplication(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    // One running copy per data folder: a later start brings the running
    // copy forward and ends.
    const quorvel::AppInfo edition = quorvel::AppInfo::fromExecutableName(QString::fromLocal8Bit(argv[0]));
    quorvel::SingleInstance instance(quorvel::Paths::fromEnvironment(edition.applicationId()).dataFolder());
    if (!instance.claim())
        return instance.handOver(edition.productName());

    quorvel::QuorvelApp app(quorvel::AppInfo::fromExecutableName(QString::fromLocal8Bit(argv[0])));
    return app.run();
}

} // namespace

int main(int argc, char *argv[])
{
    // The window, the services, the store and the preferences are closed when
    // runApplication returns; the libraries' teardown is left out (endProcess
    // says why).
    quorvel::endProcess(runApplication(argc, argv));
}
