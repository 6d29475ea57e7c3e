import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The export sheet of the recording window: the format, the sections, a
// visible state while the file is made off the main thread, then the save
// dialog (starting in the documents folder with the title as the name).
// It opens and closes with `presented`; however it closes, its files go and
// `dismissed` follows. Cancel closes it at any time, a running export too.
Dialog {
    id: sheet

    property bool presented: false
    property alias box: sheetState.box
    property alias view: sheetState

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360 + leftPadding + rightPadding
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    focus: true

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
    }
    background: Rectangle {
        radius: 12
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }

    ExportSheetModel {
        id: sheetState
        onFileReady: saveDialog.open()
        onFinished: sheet.presented = false
    }

    contentItem: ColumnLayout {
        spacing: 14
        Keys.onReturnPressed: exportButton.clicked()
        Keys.onEnterPressed: exportButton.clicked()

        Label {
            text: qsTr("Export")
            font.pixelSize: 15
            font.bold: true
        }

        RowLayout {
            spacing: 10
            Label {
                text: qsTr("Format")
            }
            SegmentedControl {
                id: formatPicker
                objectName: "formatPicker"
                Accessible.name: qsTr("Format")
                Layout.fillWidth: true
                titles: sheetState.formats
                currentIndex: sheetState.format
                onPicked: index => sheetState.format = index
            }
        }

        ColumnLayout {
            spacing: 6
            SectionSwitch {
                objectName: "transcriptSwitch"
                text: qsTr("Transcript")
                checked: sheetState.includeTranscription
                available: sheetState.hasTranscription
                onToggled: sheetState.includeTranscription = checked
            }
            SectionSwitch {
                objectName: "summarySwitch"
                text: qsTr("Summary")
                checked: sheetState.includeSummary
                available: sheetState.hasSummary
                onToggled: sheetState.includeSummary = checked
            }
            SectionSwitch {
                objectName: "analysesSwitch"
                text: qsTr("AI analyses")
                checked: sheetState.includeAnalyses
                available: sheetState.hasAnalyses
                onToggled: sheetState.includeAnalyses = checked
            }
            SectionSwitch {
                objectName: "metadataSwitch"
                text: qsTr("Recording details")
                checked: sheetState.includeMetadata
                onToggled: sheetState.includeMetadata = checked
            }
        }

        Label {
            objectName: "exportFailure"
            Layout.fillWidth: true
            visible: sheetState.failed
            text: sheetState.failure
            textFormat: Text.PlainText
            color: AppTheme.destructive
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }

        RowLayout {
            spacing: 8
            BusyIndicator {
                objectName: "exportProgress"
                visible: sheetState.isExporting
                running: visible
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
            }
            Label {
                visible: sheetState.isExporting
                text: qsTr("Exporting…")
                color: AppTheme.secondaryText
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "exportCancelButton"
                text: qsTr("Cancel")
                onClicked: sheet.presented = false
            }
            Button {
                id: exportButton
                objectName: "exportButton"
                text: qsTr("Export…")
                highlighted: true
                enabled: !sheetState.isExporting
                // The style's disabled look alone reads as enabled.
                opacity: enabled ? 1 : 0.45
                onClicked: if (enabled) sheetState.startExport()
            }
        }
    }

    SaveFileDialog {
        id: saveDialog
        dialogObjectName: "exportSaveDialog"
        title: qsTr("Export")
        suggestedName: sheetState.suggestedFileName
        onChosen: file => sheetState.save(file)
        onCancelled: sheetState.cancelSave()
    }

    // Opened, the keyboard starts at the format (Left and Right choose it).
    onOpened: {
        sheetState.open()
        formatPicker.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        sheetState.close()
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

    // A section's switch; without content it is disabled and keeps its value.
    component SectionSwitch: Switch {
        property bool available: true
        enabled: available
        opacity: enabled ? 1 : 0.45
    }
}
