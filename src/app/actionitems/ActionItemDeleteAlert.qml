import QtQuick
import Quorvel

// Asks before the Delete key deletes an action item: a key pressed by
// mistake must not lose an item (the row's menu deletes at once, as a
// chosen command does). `ask` opens it for one item; `confirmed` gives the
// item's id when the user chose Delete.
Alert {
    id: alert

    // The item asked about.
    property string itemId

    signal confirmed(string itemId)

    function ask(id, text) {
        itemId = id
        message = text
        presented = true
    }

    title: qsTr("Delete this action item?")
    cancelTitle: qsTr("Cancel")
    actionTitle: qsTr("Delete")
    onActionTriggered: alert.confirmed(alert.itemId)
    onDismissed: presented = false
}
