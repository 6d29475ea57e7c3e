import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The share sheet of the recording window: the user's contacts, a click
// ticks or unticks one, and "Share" (or Return) adds the ticked ones to the
// recording's chat. While the share runs the sheet says so and stays; a
// failed share says why and keeps the ticks to try again; a share that was
// stored closes the sheet. It opens and closes with `presented`.
Dialog {
    id: sheet

    property bool presented: false
    property alias box: sheetState.box
    property alias view: sheetState
    readonly property bool sharing: sheetState.phase === ShareRecordingViewModel.Sharing

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380 + leftPadding + rightPadding
    modal: true
    closePolicy: sharing ? Popup.NoAutoClose : Popup.CloseOnEscape
    padding: 20

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
    }
    background: Rectangle {
        radius: 12
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }

    ShareRecordingViewModel {
        id: sheetState
        onShared: sheet.presented = false
    }

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onReturnPressed: sheetState.share()
        Keys.onEnterPressed: sheetState.share()

        Label {
            text: qsTr("Share recording")
            font.pixelSize: 15
            font.bold: true
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 240

            BusyIndicator {
                objectName: "contactsProgress"
                anchors.centerIn: parent
                visible: sheetState.contacts.isLoading && sheetState.contacts.count === 0
                running: visible
            }
            ListView {
                id: contactList
                objectName: "shareContactList"
                anchors.fill: parent
                visible: sheetState.contacts.count > 0
                clip: true
                model: sheetState.contacts
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ContactRow {}
            }
            ContentUnavailable {
                objectName: "noContacts"
                anchors.fill: parent
                visible: !sheetState.contacts.isLoading && sheetState.contacts.count === 0
                title: qsTr("No Contacts")
                symbol: "person.fill.questionmark"
                description: qsTr("Add contacts to share recordings with them")
            }
        }

        Label {
            objectName: "shareFailure"
            Layout.fillWidth: true
            visible: sheetState.phase === ShareRecordingViewModel.Failed
            textFormat: Text.PlainText
            text: qsTr("Could not share the recording: %1").arg(sheetState.failureMessage)
            color: AppTheme.destructive
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }

        RowLayout {
            spacing: 8
            BusyIndicator {
                objectName: "shareProgress"
                visible: sheet.sharing
                running: visible
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
            }
            Label {
                visible: sheet.sharing
                text: qsTr("Sharing…")
                color: AppTheme.secondaryText
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "shareCancelButton"
                text: qsTr("Cancel")
                enabled: !sheet.sharing
                opacity: enabled ? 1 : 0.45
                onClicked: sheet.presented = false
            }
            Button {
                objectName: "shareSheetButton"
                text: qsTr("Share")
                highlighted: true
                enabled: sheetState.canShare
                // The style's disabled look alone reads as enabled.
                opacity: enabled ? 1 : 0.45
                onClicked: sheetState.share()
            }
        }
    }

    onOpened: {
        sheetState.open()
        contentItem.forceActiveFocus()
    }
    onClosed: {
        presented = false
        dismissed()
    }

    function follow() {
        if (presented)
            open()
        else
            close()
    }
    onPresentedChanged: follow()
    Component.onCompleted: follow()

    // A contact: the name over the e-mail address, both as they are, and a
    // checkmark while ticked; the whole row takes the click.
    component ContactRow: ItemDelegate {
        id: contactRow
        required property string uid
        required property string fullName
        required property string email
        required property bool selected

        objectName: "shareContactRow"
        width: ListView.view.width
        // Return stays with the sheet, which shares.
        focusPolicy: Qt.NoFocus
        leftPadding: 8
        rightPadding: 8
        onClicked: sheetState.toggleSelection(uid)
        contentItem: RowLayout {
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: contactRow.fullName
                    elide: Text.ElideRight
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: contactRow.email
                    font.pixelSize: 11
                    color: AppTheme.secondaryText
                    elide: Text.ElideRight
                }
            }
            IconImage {
                objectName: "selectedMark"
                visible: contactRow.selected
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                sourceSize: Qt.size(18, 18)
                source: Icons.source("checkmark.circle.fill")
                color: AssetColors.named("AccentColor")
            }
        }
    }
}
