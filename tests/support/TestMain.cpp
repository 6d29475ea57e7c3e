// The main of every test executable: a private HOME, XDG folders and
// temporary folder, so that no test touches the user's files and no test
// process sees the files of another running at the same time (shards of one
// executable included), and an offscreen QGuiApplication.

#include <gtest/gtest.h>

#include "platform/system/EndProcess.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

void isolateUserFolders(const QString &root)
{
    const struct
    {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    for (const auto &entry : folders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(entry.folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(entry.variable, QFile::encodeName(path));
    }
}

// Ends the process while the application object still lives: the leak
// check (in endProcess) then finds Qt's scene-graph textures and image
// caches through it, as the running app would, instead of reporting them
// as cycles the application's teardown left behind. A leak of ours has no
// such owner and is still reported. The global pool's idle threads are
// joined first, as the application's teardown would: a thread that ends
// while the check has stopped every thread can crash the check.
[[noreturn]] void runTests(int argc, char **argv)
{
    QTemporaryDir userFolders;
    isolateUserFolders(userFolders.path());

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(QStringLiteral("QuorvelTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    userFolders.remove();
    QThreadPool::globalInstance()->waitForDone();
    quorvel::endProcess(status);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Once every test has run and its objects are gone, the process ends
    // without the libraries' teardown (endProcess says why).
    runTests(argc, argv);
}
