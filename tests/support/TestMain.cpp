// The main of every test executable: a private HOME, XDG folders and
// temporary folder, so that no test touches the user's files and no test
// process sees the files of another running at the same time (shards of one
// executable included), and an offscreen QGuiApplication.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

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

int runTests(int argc, char **argv)
{
    QTemporaryDir userFolders;
    isolateUserFolders(userFolders.path());

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Velmont"));
    QGuiApplication::setApplicationName(QStringLiteral("QuorvelTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int result = runTests(argc, argv);
    // Stopgap until its cause is found (docs/ci.md): Qt Multimedia's PulseAudio
    // engine is torn down with the libraries after main, where libpulse at times
    // aborts a process whose tests all passed. Leaks are checked here, then the
    // process ends without that teardown.
#ifdef __SANITIZE_ADDRESS__
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
