#pragma once

#include "platform/system/AppInfo.h"

#include <QObject>

#include <memory>

namespace quorvel {

class AppDelegate;
class AppServices;
class Environment;

// The application: sets the process up for its edition (names, environment,
// localization, style, palette), builds the application's services
// (AppServices), installs the application delegate and runs the main window
// with its menu commands, whose engine reaches the services as `Services`.
//
// Destroying it ends the services: they (the store's worker thread with
// them) and the work still on the thread pool finish while the
// QGuiApplication exists, so nothing posts to an application object that is
// gone. Destroy it before the QGuiApplication.
class QuorvelApp : public QObject
{
    Q_OBJECT
public:
    // The main window's QML file.
    static constexpr auto mainWindowUrl = "qrc:/Quorvel/shell/Main.qml";

    // Call after the QGuiApplication exists. The services are built from
    // `environment`, by default the edition's real one.
    explicit QuorvelApp(const AppInfo &appInfo, std::shared_ptr<Environment> environment = {},
                        QObject *parent = nullptr);
    ~QuorvelApp() override;

    // Shows the main window and runs the event loop; the exit code.
    int run();

    // Gives the process the edition's names (organization, application,
    // desktop entry, icon). The preferences' place (QSettings) follows them,
    // so nothing that reads preferences may come before.
    static void nameApplication(const AppInfo &appInfo);

    AppServices &services() { return *m_services; }

private:
    void startBackgroundLoading();
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace quorvel
