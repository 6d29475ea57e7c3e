// The second "computer" of the two-app test: the application's services in
// a data folder of its own, on the server that QUORVEL_SERVER_ADDRESS
// names. Signs up with the e-mail and password it is given, prints
// "uid <uid>", then watches its library and prints "shown <recording id>"
// once a recording of someone else's chat room is in it.
//
//   app_test_helper <data folder> <e-mail> <password>

#include "app/AppServices.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/SystemClock.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

constexpr int giveUpAfterMs = 20000;

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/documents"));
    Environment::install(std::make_shared<Environment>(
        AppInfo(), Paths(folder + QStringLiteral("/data"), folder + QStringLiteral("/documents")),
        std::make_shared<SystemClock>(), std::make_shared<Preferences>(folder + QStringLiteral("/preferences.ini"))));
    if (!AppServices::configuredServerAddress())
        return 3;
    AppServices services;
    QObject::connect(&services.recordings(), &RecordingManager::recordingSourcesChanged, &app, [&] {
        for (const RecordingSource &source : services.recordings().recordingSources()) {
            if (source.kind() == RecordingSource::Kind::remote) {
                say(QStringLiteral("shown ") + source.id());
                app.exit(0);
            }
        }
    });
    QObject::connect(&services.auth(), &AuthService::userSessionChanged, &app, [&] {
        if (services.auth().userSession())
            say(QStringLiteral("uid ") + services.auth().userSession()->uid);
    });
    QObject::connect(&services.auth(), &AuthService::authErrorChanged, &app, [&] {
        say(QStringLiteral("failed ") + services.auth().errorDescription());
        app.exit(1);
    });
    detached(services.auth().createAccount(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                                           QStringLiteral("Bea"), QString()),
             QStringLiteral("Signing up"));
    QTimer::singleShot(giveUpAfterMs, &app, [&] {
        say(QStringLiteral("timeout"));
        app.exit(1);
    });
    return app.exec();
}
