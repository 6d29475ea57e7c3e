import QtQuick
import QtQuick.Controls
import Quorvel

// A button filled with the brand colour and white text: the one main action
// of its place ("Transcribe", "Save"). Fusion's highlighted button blends the
// fill with the base colour until hovered, which read as disabled; this one
// is solid when enabled and faded only when it is not.
Button {
    id: button

    readonly property color fill: AssetColors.named("BrandActionFill")

    palette.buttonText: "white"
    icon.color: "white"
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 28
        radius: 6
        color: button.down ? Qt.darker(button.fill, 1.15) : button.hovered ? Qt.lighter(button.fill, 1.1) : button.fill
        opacity: button.enabled ? 1 : 0.4
        border.width: button.visualFocus ? 2 : 0
        border.color: Qt.darker(button.fill, 1.4)
    }
}
