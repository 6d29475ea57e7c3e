#pragma once

#include "platform/system/AppInfo.h"

#include <QObject>

namespace quorvel {

class AppDelegate;

// The application: sets the process up for its edition (names, environment,
// localization, style, palette), installs the application delegate and runs
// the main window with its menu commands. Nothing else is created here:
// services start on first use.
//
// Destroying it ends the services: every shared instance (the store's worker
// thread with it) and the work still on the thread pool finish while the
// QGuiApplication exists, so nothing posts to an application object that is
// gone. Destroy it before the QGuiApplication.
class QuorvelApp : public QObject
{
    Q_OBJECT
public:
    // The main window's QML file.
    static constexpr auto mainWindowUrl = "qrc:/Quorvel/qml/Main.qml";

    // Call after the QGuiApplication exists.
    explicit QuorvelApp(const AppInfo &appInfo, QObject *parent = nullptr);
    ~QuorvelApp() override;

    // Shows the main window and runs the event loop; the exit code.
    int run();

private:
    void startBackgroundLoading();
    AppDelegate *m_delegate;
};

} // namespace quorvel
