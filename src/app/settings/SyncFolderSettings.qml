import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel

// The "Sync folder" section of the Account tab: the folder recordings are
// mirrored into, its state, choosing it and "Stop syncing". Under the box,
// why the folder cannot be used, or what the folder is for.
FormSection {
    id: section

    property alias view: view

    SyncFolderSettingsModel {
        id: view
        services: Services
    }

    // The folder's path, typed or pasted (Return, or leaving the field, uses
    // it), or chosen with the button beside it.
    FormRow {
        label: qsTr("Sync folder")
        // The row lays out from the right: the button stands after the field.
        Button {
            objectName: "chooseSyncFolderButton"
            text: view.chooseTitle
            onClicked: folderDialog.open()
        }
        TextField {
            objectName: "syncFolderPath"
            Accessible.name: qsTr("Sync folder")
            Layout.fillWidth: true
            font.pixelSize: 13
            selectByMouse: true
            placeholderText: qsTr("Type or paste a folder path")
            text: view.isSet ? view.folderText : ""
            onEditingFinished: view.chooseTypedFolder(text)
        }
    }

    FormRow {
        label: qsTr("Status")
        Button {
            objectName: "stopSyncingButton"
            visible: view.isSet
            text: qsTr("Stop syncing")
            onClicked: view.stopSyncing()
        }
        Label {
            objectName: "syncFolderState"
            text: view.stateText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: view.isUnavailable ? AppTheme.destructive : AppTheme.secondaryText
            elide: Text.ElideRight
            Layout.maximumWidth: 300
        }
        Rectangle {
            objectName: "syncFolderStateDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            visible: view.isSet
            color: view.isAvailable ? AssetColors.named("AccentColor")
                                    : (view.isUnavailable ? AppTheme.destructive : AppTheme.secondaryText)
        }
        Item { Layout.fillWidth: true }
    }

    footer: Label {
        objectName: "syncFolderNote"
        width: section.width - 28
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: view.isUnavailable ? AppTheme.destructive : AppTheme.secondaryText
        text: view.isUnavailable ? view.problemText : view.noteText
    }

    FolderDialog {
        id: folderDialog
        objectName: "syncFolderDialog"
        title: qsTr("Choose a Sync Folder")
        currentFolder: view.folderUrl
        parentWindow: section.Window.window
        onAccepted: view.chooseFolder(selectedFolder)
    }
}
