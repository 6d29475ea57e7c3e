import QtQuick
import Quorvel

// The ring round a control that has the keyboard's focus, for controls whose
// own look does not show it (borderless, tinted or custom ones): a keyboard
// user must always see where a key will go. Put it inside the control.
Rectangle {
    // Whether the ring shows: the control's focus from the keyboard by default.
    property bool shown: parent && parent.visualFocus === true

    anchors.fill: parent
    anchors.margins: -1
    z: 100
    visible: shown
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: AssetColors.named("AccentColor")
}
