#pragma once

#include <QObject>

namespace quorvel {

class RecordingManager;

// The application's delegate: the program ends when its last window closes,
// and a recording still running when it ends is stopped and saved.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Connects to the application's quit; call after the application object
    // exists. `recordings` outlives the delegate.
    explicit AppDelegate(RecordingManager &recordings, QObject *parent = nullptr);

    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Stops and saves the recording the recordings store runs, if any,
    // without waiting for the asynchronous half of saving, and stops the
    // imports under way.
    void applicationWillTerminate();

private:
    RecordingManager &m_recordings;
};

} // namespace quorvel
