import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Quorvel

// A save dialog that starts in the documents folder with a suggested name
// and asks before replacing an existing file. The name field is what is
// saved: a click on a file in the list copies its name there, and Return or
// "Save" take the field as it reads (a name, or a path, "~/…" included; a
// folder's name opens that folder). Our own dialog, since Qt 6.4's
// non-native one ignored Return in its name field and could save the file
// selected before. `chosen` gives the file to write; `cancelled` follows
// any other ending.
Item {
    id: saveDialog

    property alias title: dialog.title
    // Filters as "Text files (*.txt)"; the list shows folders and the files they match.
    property var nameFilters: []
    property string suggestedName
    property alias dialogObjectName: dialog.objectName
    property url pending

    signal chosen(url file)
    signal cancelled()

    // Nothing of its own to draw, and no room taken in a layout.
    visible: false

    function open() {
        dialog.currentFolder = SaveLocations.documentsFolder
        nameField.text = suggestedName
        dialog.open()
    }

    // The globs of the filters ("*.txt"); every file when there are none.
    function globs() {
        const found = []
        for (const filter of nameFilters) {
            const inside = /\(([^)]*)\)/.exec(filter)
            if (inside)
                found.push(...inside[1].split(/\s+/).filter(glob => glob.length > 0))
        }
        return found.length > 0 ? found : ["*"]
    }

    Dialog {
        id: dialog

        property url currentFolder: SaveLocations.documentsFolder
        // The file the name field names now.
        readonly property url selectedFile: SaveLocations.fileIn(currentFolder, nameField.text)

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(680, parent ? parent.width - 80 : 680)
        height: Math.min(480, parent ? parent.height - 80 : 480)
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: 0

        // Return and "Save": a folder is opened, anything else is the answer.
        function save() {
            if (nameField.text.trim().length === 0)
                return
            if (SaveLocations.isFolder(selectedFile)) {
                currentFolder = selectedFile
                nameField.text = ""
                return
            }
            accept()
        }

        onOpened: {
            nameField.forceActiveFocus()
            // The name without its extension is selected, ready to be typed over.
            const dot = nameField.text.lastIndexOf(".")
            nameField.select(0, dot > 0 ? dot : nameField.text.length)
        }
        onAccepted: {
            if (SaveLocations.exists(selectedFile)) {
                saveDialog.pending = selectedFile
                confirmReplace.presented = true
            } else {
                saveDialog.chosen(selectedFile)
            }
        }
        onRejected: saveDialog.cancelled()

        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
        }
        background: Rectangle {
            radius: 12
            color: AssetColors.named("BrandSurface")
            border.width: 1
            border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }

        header: ColumnLayout {
            spacing: 10
            Label {
                Layout.topMargin: 16
                Layout.leftMargin: 18
                textFormat: Text.PlainText
                text: dialog.title
                font.pixelSize: 15
                font.bold: true
            }
            RowLayout {
                Layout.leftMargin: 14
                Layout.rightMargin: 18
                spacing: 6
                SymbolButton {
                    objectName: "saveUpButton"
                    symbol: "arrow.up.circle.fill"
                    symbolSize: 18
                    toolTip: qsTr("Enclosing folder")
                    onClicked: dialog.currentFolder = SaveLocations.parentFolder(dialog.currentFolder)
                }
                Label {
                    objectName: "saveFolderLabel"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: dialog.currentFolder.toString().startsWith("file://")
                          ? decodeURIComponent(dialog.currentFolder.toString().substring(7)) : ""
                    color: AppTheme.secondaryText
                    elide: Text.ElideMiddle
                }
            }
        }

        contentItem: ListView {
            id: list
            objectName: "saveFileList"
            clip: true
            topMargin: 6
            bottomMargin: 6
            leftMargin: 10
            rightMargin: 10
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: FolderListModel {
                folder: dialog.currentFolder
                nameFilters: saveDialog.globs()
                showDirsFirst: true
                showDotAndDotDot: false
                sortCaseSensitive: false
            }
            delegate: ItemDelegate {
                id: entry
                required property string fileName
                required property url fileUrl
                required property bool fileIsDir

                objectName: "saveEntry_" + fileName
                width: ListView.view.width - 20
                leftPadding: 8
                text: fileName
                highlighted: !fileIsDir && nameField.text === fileName
                palette.highlight: AssetColors.named("BrandActionFill")
                // A file's name is shown as it is (the style's label would format it).
                contentItem: RowLayout {
                    spacing: entry.spacing
                    IconImage {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        sourceSize: Qt.size(16, 16)
                        source: Icons.source(entry.fileIsDir ? "folder" : "doc.text")
                        color: entry.fileIsDir ? AssetColors.named("AccentColor") : entry.palette.text
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: entry.text
                        font: entry.font
                        elide: Text.ElideRight
                        color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (!entry.fileIsDir) nameField.text = entry.fileName
                    onDoubleClicked: {
                        if (entry.fileIsDir) {
                            dialog.currentFolder = entry.fileUrl
                        } else {
                            nameField.text = entry.fileName
                            dialog.save()
                        }
                    }
                }
            }
        }

        footer: RowLayout {
            spacing: 10
            Label {
                Layout.leftMargin: 18
                text: qsTr("Name")
            }
            TextField {
                id: nameField
                objectName: "saveNameField"
                Accessible.name: qsTr("Name")
                Layout.fillWidth: true
                selectByMouse: true
                onAccepted: dialog.save()
            }
            Button {
                objectName: "saveCancelButton"
                Layout.topMargin: 12
                Layout.bottomMargin: 14
                text: qsTr("Cancel")
                onClicked: dialog.reject()
            }
            ProminentButton {
                objectName: "saveButton"
                Layout.topMargin: 12
                Layout.bottomMargin: 14
                Layout.rightMargin: 18
                text: qsTr("Save")
                enabled: nameField.text.trim().length > 0
                onClicked: dialog.save()
            }
        }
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
