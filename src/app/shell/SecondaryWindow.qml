import QtQuick
import Quorvel

// A window beside the main one (the settings, an analysis): Escape and Ctrl+W
// close it, as a secondary window does on this desktop. An open alert or menu
// of the window takes Escape first and closes.
AppWindow {
    id: secondaryWindow

    Shortcut {
        objectName: "closeWindowShortcut"
        sequences: ["Escape", "Ctrl+W"]
        onActivated: secondaryWindow.close()
    }
}
