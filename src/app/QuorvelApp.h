#pragma once

#include "platform/system/AppInfo.h"

#include <QObject>

namespace quorvel {

class AppDelegate;

// The application: sets the process up for its edition (names, environment,
// localization, style, palette), installs the application delegate and runs
// the main window with its menu commands. Nothing else is created here:
// services start on first use.
class QuorvelApp : public QObject
{
    Q_OBJECT
public:
    // The main window's QML file.
    static constexpr auto mainWindowUrl = "qrc:/Quorvel/qml/Main.qml";

    // Call after the QGuiApplication exists.
    explicit QuorvelApp(const AppInfo &appInfo, QObject *parent = nullptr);

    // Shows the main window and runs the event loop; the exit code.
    int run();

private:
    AppDelegate *m_delegate;
};

} // namespace quorvel
