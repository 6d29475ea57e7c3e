import QtQuick
import QtQuick.Controls
import Quorvel

// The "Share with…" submenu of a library row: one entry per contact, by
// name as it is; picking one shares the row's item with them. Disabled
// while the user has no contacts.
Menu {
    id: menu

    required property ShareWithMenuModel shareState
    property string recordingId

    title: qsTr("Share with…")
    enabled: shareState.contacts.count > 0

    Repeater {
        model: menu.shareState.contacts
        delegate: PlainMenuItem {
            required property string uid
            required property string fullName
            objectName: "shareWithContactItem"
            text: fullName
            onTriggered: menu.shareState.share(menu.recordingId, uid)
        }
    }
}
