import QtQuick
import Quorvel

// A window beside the main one (the settings, an analysis): Escape and Ctrl+W
// close it, as a secondary window does on this desktop. An open alert or menu
// of the window takes Escape first and closes. Closed, it hands the keyboard
// back to the window it was opened from, so that window's shortcuts work
// again without a click.
AppWindow {
    id: secondaryWindow

    // The window that gets the keyboard back; the window it belongs to
    // unless its opener names another.
    property QtObject returnTo: transientParent

    onVisibleChanged: {
        if (!visible && returnTo && returnTo.visible)
            returnTo.requestActivate()
    }

    Shortcut {
        objectName: "closeWindowShortcut"
        sequences: ["Escape", "Ctrl+W"]
        onActivated: secondaryWindow.close()
    }
}
