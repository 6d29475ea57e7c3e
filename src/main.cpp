#include "app/shell/AppStart.h"

#include "platform/system/EndProcess.h"

int main(int argc, char *argv[])
{
    // The window, the services, the store and the preferences are closed when
    // AppStart::run returns; the libraries' teardown is left out (endProcess
    // says why).
    quorvel::endProcess(quorvel::AppStart::run(argc, argv));
}
