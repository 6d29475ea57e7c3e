#include "AppDelegate.h"

#include "services/RecordingManager.h"

#include <QGuiApplication>

namespace quorvel {

AppDelegate::AppDelegate(RecordingManager &recordings, QObject *parent)
    : QObject(parent)
    , m_recordings(recordings)
{
    QGuiApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationWillTerminate()
{
    // The save's asynchronous half may not finish before the process ends;
    // the recording's file is complete on disk by then and the next start
    // lists it from the recordings folder.
    if (m_recordings.isRecording())
        m_recordings.stopRecording();
    // The end waits for the thread pool: imports (audio and documents)
    // stop within a buffer's length instead, leaving nothing half made.
    m_recordings.imports().stopAll();
}

} // namespace quorvel

#include "moc_AppDelegate.cpp"
