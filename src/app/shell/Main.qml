import QtQuick
import QtQuick.Controls
import Quorvel

// The main window: the root view under the menu bar. Each menu command only
// posts its notification; the library window listens. "Settings…" opens the
// settings window, which Escape and Ctrl+W close.
AppWindow {
    id: window

    width: 1280
    height: 820
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: Qt.application.displayName

    Commands {
        id: commands
        services: Services
    }

    menuBar: CommandMenuBar {
        CommandMenu {
            title: qsTr("&File")
            Action {
                objectName: "newRecordingAction"
                text: qsTr("New Recording")
                shortcut: "Ctrl+N"
                onTriggered: commands.postCommandNotification(commands.toggleRecording)
            }
            Action {
                objectName: "importAudioAction"
                text: qsTr("Import Audio…")
                shortcut: "Ctrl+Shift+I"
                onTriggered: commands.postCommandNotification(commands.importAudio)
            }
            MenuSeparator {}
            Action {
                objectName: "settingsAction"
                text: qsTr("Settings…")
                shortcut: "Ctrl+,"
                onTriggered: settingsWindow.present()
            }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("Quit")
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        CommandMenu {
            title: qsTr("&Edit")
            Action {
                objectName: "searchRecordingsAction"
                text: qsTr("Search Recordings")
                shortcut: "Ctrl+F"
                onTriggered: commands.postCommandNotification(commands.focusSearch)
            }
        }
        CommandMenu {
            title: qsTr("&View")
            Action {
                objectName: "refreshLibraryAction"
                text: qsTr("Refresh Library")
                shortcut: "Ctrl+R"
                onTriggered: commands.postCommandNotification(commands.refreshLibrary)
            }
        }
    }

    RootView {
        anchors.fill: parent
    }

    // The settings window: one for the program, hidden when closed and shown
    // again by the next "Settings…".
    SecondaryWindow {
        id: settingsWindow
        objectName: "settingsWindow"
        title: qsTr("Settings")
        width: 560
        height: 620
        minimumWidth: 560
        maximumWidth: 560
        minimumHeight: 620
        maximumHeight: 620
        visible: false

        function present() {
            show()
            raise()
            requestActivate()
        }

        SettingsView {
            anchors.fill: parent
        }
    }
}
