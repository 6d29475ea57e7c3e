import QtQuick
import QtQuick.Dialogs
import Quorvel

// A save dialog that starts in the documents folder with a suggested name
// and asks before replacing an existing file (the dialog itself does not).
// `chosen` gives the file to write; `cancelled` follows any other ending.
Item {
    id: saveDialog

    property alias title: fileDialog.title
    property alias nameFilters: fileDialog.nameFilters
    property string suggestedName
    property alias dialogObjectName: fileDialog.objectName
    property url pending

    signal chosen(url file)
    signal cancelled()

    // Nothing of its own to draw, and no room taken in a layout.
    visible: false

    function open() {
        fileDialog.selectedFile = SaveLocations.documentsFolder + "/" + encodeURIComponent(suggestedName)
        fileDialog.open()
    }

    FileDialog {
        id: fileDialog
        fileMode: FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        // A dialog inside a popup finds no window of its own.
        parentWindow: saveDialog.Window.window
        currentFolder: SaveLocations.documentsFolder
        onAccepted: {
            if (SaveLocations.exists(selectedFile)) {
                saveDialog.pending = selectedFile
                confirmReplace.presented = true
            } else {
                saveDialog.chosen(selectedFile)
            }
        }
        onRejected: saveDialog.cancelled()
    }

    Alert {
        id: confirmReplace
        objectName: "confirmReplaceAlert"
        property bool replaced: false
        title: qsTr("“%1” already exists. Do you want to replace it?")
                   .arg(decodeURIComponent(saveDialog.pending.toString().split("/").pop()))
        message: qsTr("Replacing it overwrites its current contents.")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Replace")
        onActionTriggered: replaced = true
        onDismissed: {
            presented = false
            if (replaced)
                saveDialog.chosen(saveDialog.pending)
            else
                saveDialog.cancelled()
            replaced = false
        }
    }
}
