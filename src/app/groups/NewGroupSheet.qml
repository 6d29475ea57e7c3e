import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The sheet that creates a group: "New Project" ("New Subject" in Lectorix)
// with its name, code and owner (course code and instructor). "Create" (also
// Return) is enabled once the name holds more than spaces and tabs; the
// sheet closes when the group is stored and stays open with the reason when
// it is not. It opens and closes with `presented`; `dismissed` follows
// however it closes.
Dialog {
    id: sheet

    property bool presented: false
    property alias session: sheetState.session
    property alias view: sheetState

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380 + leftPadding + rightPadding
    modal: true
    closePolicy: Popup.CloseOnEscape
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

    NewGroupSheetModel {
        id: sheetState
        onFinished: sheet.presented = false
    }

    contentItem: ColumnLayout {
        spacing: 14
        Keys.onReturnPressed: createButton.clicked()
        Keys.onEnterPressed: createButton.clicked()

        Label {
            objectName: "newGroupTitle"
            text: sheetState.title
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.bold: true
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 8

            Label {
                text: qsTr("Name")
            }
            TextField {
                id: nameField
                objectName: "groupNameField"
                Accessible.name: qsTr("Name")
                Layout.fillWidth: true
                text: sheetState.name
                onTextEdited: sheetState.name = text
            }
            Label {
                text: sheetState.codeTitle
                textFormat: Text.PlainText
            }
            TextField {
                objectName: "groupCodeField"
                Accessible.name: sheetState.codeTitle
                Layout.fillWidth: true
                text: sheetState.code
                onTextEdited: sheetState.code = text
            }
            Label {
                text: sheetState.instructorTitle
                textFormat: Text.PlainText
            }
            TextField {
                objectName: "groupInstructorField"
                Accessible.name: sheetState.instructorTitle
                Layout.fillWidth: true
                text: sheetState.instructor
                onTextEdited: sheetState.instructor = text
            }
        }

        Label {
            objectName: "newGroupFailure"
            Layout.fillWidth: true
            visible: text !== ""
            text: sheetState.failure
            textFormat: Text.PlainText
            color: AppTheme.destructive
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }

        RowLayout {
            spacing: 8
            BusyIndicator {
                visible: sheetState.isCreating
                running: visible
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "newGroupCancelButton"
                text: qsTr("Cancel")
                onClicked: sheet.presented = false
            }
            Button {
                id: createButton
                objectName: "createGroupButton"
                text: qsTr("Create")
                highlighted: true
                enabled: sheetState.canCreate
                // The style's disabled look alone reads as enabled.
                opacity: enabled ? 1 : 0.45
                onClicked: if (enabled) sheetState.create()
            }
        }
    }

    onOpened: {
        sheetState.open()
        nameField.forceActiveFocus()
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
}
