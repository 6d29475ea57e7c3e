// Records from the microphone until it is killed: the crash test's child.
// The documents folder comes from QUORVEL_DOCUMENTS_DIR. Prints
// "recording <file path>" once audio capture runs.

#include "platform/system/NotificationCenter.h"
#include "services/RecordingManager.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    quorvel::NotificationCenter notifications;
    quorvel::RecordingManager manager(notifications);
    manager.startRecording();
    if (!manager.isRecording()) {
        std::fprintf(stderr, "not recording: %s\n", qPrintable(manager.startError()));
        return 1;
    }
    const QString file = manager.recordingsFolder() + QLatin1Char('/') + *manager.currentRecordingId() + ".m4a";
    std::printf("recording %s\n", qPrintable(file));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
