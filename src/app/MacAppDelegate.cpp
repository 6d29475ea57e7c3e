#include "MacAppDelegate.h"

#include "RecordingManagerHooks.h"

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
    const RecordingManagerHooks &recordings = RecordingManagerHooks::installed();
    if (recordings.isRecording && recordings.stopRecording && recordings.isRecording())
        recordings.stopRecording();
}

} // namespace quorvel
