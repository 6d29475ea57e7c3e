import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// A modal alert over the window: a title, an optional message, the cancel
// button and, when `actionTitle` is set, a destructive action. It opens and
// closes with `presented`; however it closes, `dismissed` follows.
// The cancel button is the default one (Return), as an alert's safe choice.
Dialog {
    id: alert

    property bool presented: false
    property string message
    property string cancelTitle: qsTr("OK")
    property string actionTitle

    signal actionTriggered()
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    // The window may have no size yet (a library made at a start signed in):
    // a width taken from it was negative, and the alert's text never settled
    // (a binding loop on implicitHeight).
    width: parent && parent.width > 80 ? Math.min(380, parent.width - 80) : 380
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 22
    topPadding: message.length > 0 ? 10 : 0
    bottomPadding: message.length > 0 ? 18 : 6

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
    }
    background: Rectangle {
        radius: 12
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }
    header: Label {
        textFormat: Text.PlainText
        text: alert.title
        padding: 22
        bottomPadding: 0
        wrapMode: Text.WordWrap
        font.pixelSize: 15
        font.bold: true
    }
    Label {
        objectName: alert.objectName + "Message"
        visible: alert.message.length > 0
        width: alert.availableWidth
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: alert.message
        font.pixelSize: 13
    }

    component AlertButton: Button {
        id: button
        property color fill
        property color textColor: "white"
        implicitWidth: Math.max(88, implicitContentWidth + 28)
        implicitHeight: 32
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Label {
            textFormat: Text.PlainText
            text: button.text
            color: button.textColor
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 7
            color: button.fill
            opacity: button.down ? 0.82 : 1
            border.width: button.visualFocus ? 2 : 0
            border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.35)
        }
        // The focus shows however it came: the alert puts it on its default
        // button when it opens.
        FocusRing {
            anchors.margins: -3
            radius: 9
            shown: button.activeFocus
        }
    }

    // Cancel first, then the action, right-aligned.
    footer: Item {
        implicitHeight: buttons.implicitHeight + (alert.message.length > 0 ? 22 : 18)
        RowLayout {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 22
            anchors.top: parent.top
            spacing: 10
            AlertButton {
                id: cancelButton
                objectName: alert.objectName + "CancelButton"
                text: alert.cancelTitle
                fill: alert.actionTitle.length > 0 ? palette.button : AssetColors.named("AccentColor")
                textColor: alert.actionTitle.length > 0 ? palette.buttonText : "white"
                onClicked: alert.reject()
            }
            AlertButton {
                objectName: alert.objectName + "ActionButton"
                visible: alert.actionTitle.length > 0
                text: alert.actionTitle
                fill: AppTheme.destructive
                onClicked: alert.accept()
            }
        }
    }

    onAccepted: actionTriggered()
    onOpened: cancelButton.forceActiveFocus()
    onClosed: dismissed()

    function follow() {
        if (presented)
            open()
        else
            close()
    }
    onPresentedChanged: follow()
    Component.onCompleted: follow()
}
