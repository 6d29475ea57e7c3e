#pragma once

#include <QObject>

namespace quorvel {

// The application's delegate: the program ends when its last window closes,
// and a recording still running when it ends is stopped and saved.
class MacAppDelegate : public QObject
{
    Q_OBJECT
public:
    // Connects to the application's quit; call after the application object exists.
    explicit MacAppDelegate(QObject *parent = nullptr);

    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Stops a running recording through the recordings store (which saves
    // it) without waiting for the asynchronous half of saving.
    void applicationWillTerminate();
};

} // namespace quorvel
