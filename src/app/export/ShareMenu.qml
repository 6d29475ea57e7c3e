import QtQuick
import QtQuick.Controls
import Quorvel

// A message's "Share" button, where other systems have a share sheet: a menu
// to copy the text, send it by e-mail (the desktop's mail program, the text
// as the body) or save it as a text file. A failure is shown in an alert.
SymbolButton {
    id: share

    // The text shared.
    property string sharedText
    // "Copy" is the owner's own copy action.
    signal copyRequested()

    symbol: "square.and.arrow.up"
    toolTip: qsTr("Share")
    onClicked: shareMenu.popup(share, 0, share.height)

    ShareMenuModel {
        id: shareState
    }

    Menu {
        id: shareMenu
        objectName: "shareMenu"
        MenuItem {
            objectName: "shareCopyItem"
            text: qsTr("Copy")
            onTriggered: share.copyRequested()
        }
        MenuItem {
            objectName: "shareMailItem"
            text: qsTr("Send by e-mail…")
            onTriggered: shareState.sendByEmail(share.sharedText)
        }
        MenuItem {
            objectName: "shareSaveItem"
            text: qsTr("Save as text file…")
            onTriggered: saveDialog.open()
        }
    }

    SaveFileDialog {
        id: saveDialog
        title: qsTr("Save as text file")
        nameFilters: [qsTr("Text files (*.txt)")]
        suggestedName: qsTr("Message") + ".txt"
        onChosen: file => shareState.saveTextFile(file, share.sharedText)
    }

    Alert {
        title: qsTr("Something went wrong")
        message: shareState.failure
        presented: shareState.failure.length > 0
        onDismissed: shareState.dismissFailure()
    }
}
