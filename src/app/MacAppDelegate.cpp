#include "MacAppDelegate.h"

#include "services/RecordingManager.h"

#include <QGuiApplication>

namespace quorvel {

MacAppDelegate::MacAppDelegate(QObject *parent)
    : QObject(parent)
{
    QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &MacAppDelegate::applicationWillTerminate);
}

void MacAppDelegate::applicationWillTerminate()
{
    stopRunningRecording(RecordingManager::sharedIfCreated());
}

void MacAppDelegate::stopRunningRecording(RecordingManager *recordings)
{
    // The save's asynchronous half may not finish before the process ends;
    // the recording's file is complete on disk by then and the next start
    // lists it from the recordings folder.
    if (recordings && recordings->isRecording())
        recordings->stopRecording();
}

} // namespace quorvel
