#include "app/shell/AppStart.h"
#include "app/shell/CommandLineAnswer.h"

#include "platform/system/EndProcess.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // --help and --version answer on the terminal before a window (or a
    // display) is needed.
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const quorvel::AppInfo edition = quorvel::AppInfo::fromExecutableName(arguments.value(0));
    if (const std::optional<QString> answer = quorvel::CommandLineAnswer::of(arguments, edition)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The window, the services, the store and the preferences are closed when
    // AppStart::run returns; the libraries' teardown is left out (endProcess
    // says why).
    quorvel::endProcess(quorvel::AppStart::run(argc, argv));
}
