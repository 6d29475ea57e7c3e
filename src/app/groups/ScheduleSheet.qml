import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The weekly schedule of one group: a row per class (weekday, start, end,
// room, remove), "Add class", and "Add to Calendar", which writes the
// classes as weekly events and says where the calendar file is, with a
// button that opens it in the desktop's calendar application. "Save" (also
// Return) stores the schedule and closes the sheet once stored; a class
// that does not end after it starts says so on its row. It opens (with a
// fresh copy of the group) and closes with `presented`; `dismissed` follows
// however it closes.
Dialog {
    id: sheet

    property bool presented: false
    property alias session: sheetState.session
    property alias groupId: sheetState.groupId
    property alias view: sheetState

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 560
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

    ScheduleSheetModel {
        id: sheetState
        onFinished: sheet.presented = false
    }

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onReturnPressed: saveButton.clicked()
        Keys.onEnterPressed: saveButton.clicked()

        Label {
            objectName: "scheduleTitle"
            Layout.fillWidth: true
            text: sheetState.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.bold: true
        }

        Label {
            objectName: "noClasses"
            visible: sheetState.isEmpty
            text: qsTr("No classes yet.")
            color: AppTheme.secondaryText
        }

        Repeater {
            objectName: "classRows"
            model: sheetState
            delegate: ColumnLayout {
                id: classRow

                required property int index
                required property int dayOfWeek
                required property int startMinutes
                required property int endMinutes
                required property string location
                required property string problem

                objectName: "classRow"
                Layout.fillWidth: true
                spacing: 2

                RowLayout {
                    spacing: 8
                    ComboBox {
                        objectName: "dayMenu"
                        Layout.preferredWidth: 130
                        model: sheetState.days
                        currentIndex: classRow.dayOfWeek - 1
                        onActivated: index => sheetState.setDayOfWeek(classRow.index, index + 1)
                    }
                    TimeField {
                        objectName: "startField"
                        minutes: classRow.startMinutes
                        use12Hour: sheetState.uses12HourClock
                        amText: sheetState.amText
                        pmText: sheetState.pmText
                        onEdited: minutes => sheetState.setStartMinutes(classRow.index, minutes)
                    }
                    Label {
                        text: "–"
                    }
                    TimeField {
                        objectName: "endField"
                        minutes: classRow.endMinutes
                        use12Hour: sheetState.uses12HourClock
                        amText: sheetState.amText
                        pmText: sheetState.pmText
                        onEdited: minutes => sheetState.setEndMinutes(classRow.index, minutes)
                    }
                    TextField {
                        objectName: "roomField"
                        Accessible.name: placeholderText
                        Layout.preferredWidth: 110
                        placeholderText: qsTr("Room")
                        text: classRow.location
                        onTextEdited: sheetState.setLocation(classRow.index, text)
                    }
                    SymbolButton {
                        objectName: "removeClassButton"
                        symbol: "minus.circle"
                        toolTip: qsTr("Remove this class")
                        onClicked: sheetState.removeClass(classRow.index)
                    }
                }
                Label {
                    objectName: "classProblem"
                    visible: text !== ""
                    text: classRow.problem
                    textFormat: Text.PlainText
                    color: AppTheme.destructive
                    font.pixelSize: 12
                }
            }
        }

        Button {
            objectName: "addClassButton"
            text: qsTr("Add class")
            icon.source: Icons.source("plus")
            icon.width: 14
            icon.height: 14
            onClicked: sheetState.addClass()
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: sheetState.exportMessage !== ""
            spacing: 4
            Label {
                objectName: "exportMessage"
                Layout.fillWidth: true
                text: sheetState.exportMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: sheetState.exportFailed ? AppTheme.destructive : AppTheme.secondaryText
            }
            RowLayout {
                Layout.fillWidth: true
                visible: sheetState.calendarFile !== ""
                spacing: 8
                // The whole path, broken over lines where it must: a path
                // cut in the middle says nowhere.
                Label {
                    objectName: "calendarFileText"
                    Layout.fillWidth: true
                    text: qsTr("Saved in %1").arg(sheetState.calendarFile)
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 12
                    color: AppTheme.secondaryText
                }
                Button {
                    objectName: "openCalendarButton"
                    text: qsTr("Open in Calendar")
                    onClicked: sheetState.openCalendarFile()
                }
                Button {
                    objectName: "showCalendarFolderButton"
                    text: qsTr("Show Folder")
                    onClicked: sheetState.openCalendarFolder()
                }
            }
        }

        Label {
            objectName: "scheduleFailure"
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
            Button {
                objectName: "addToCalendarButton"
                text: qsTr("Add to Calendar")
                icon.source: Icons.source("calendar.badge.plus")
                icon.width: 16
                icon.height: 16
                enabled: sheetState.canExport
                opacity: enabled ? 1 : 0.45
                onClicked: sheetState.addToCalendar()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "scheduleCancelButton"
                text: qsTr("Cancel")
                onClicked: sheet.presented = false
            }
            Button {
                id: saveButton
                objectName: "saveScheduleButton"
                text: qsTr("Save")
                highlighted: true
                enabled: sheetState.canSave
                // The style's disabled look alone reads as enabled.
                opacity: enabled ? 1 : 0.45
                onClicked: if (enabled) sheetState.save()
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
}
