import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Transcript tab: the model picker (not for a document) and the edit
// controls over the transcript, a run's progress, the editor, or "Not
// transcribed yet" with "Transcribe".
ColumnLayout {
    id: transcriptTab

    required property RecordingDetailBox box
    // The tab's state; it belongs to the window (the editor lasts across
    // tab switches).
    required property TranscriptTabModel tab
    readonly property var model: box.work

    spacing: 0

    // A control that hides (Transcribe once pressed, the run's Cancel once
    // done) takes the keyboard's focus with it: the shown one of the run's
    // Cancel and the transcript takes it up, unless the focus rests where a
    // user put it. Called once the tab has settled, when the hidden control
    // has let the focus go.
    function placeLostFocus() {
        const focused = transcriptTab.Window.activeFocusItem
        if (focused && focused.visible && focused.activeFocusOnTab)
            return
        const taker = [cancelTranscriptionButton, transcriptText].find(item => item.visible)
        if (taker)
            taker.forceActiveFocus(Qt.TabFocusReason)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Label {
            objectName: "transcriptionModelLabel"
            visible: transcriptTab.tab.offersModelChoice
            text: qsTr("Transcription model")
            color: AppTheme.secondaryText
        }
        TranscriptionModelPicker {
            id: picker
            objectName: "transcriptionModelPicker"
            visible: transcriptTab.tab.offersModelChoice && transcriptTab.tab.onDeviceModelName.length === 0
            enabled: !(transcriptTab.model && transcriptTab.model.isTranscribing)
        }
        // On-device transcription is on: the cloud service is not used.
        Label {
            objectName: "onDeviceModelLabel"
            // As tall as the picker it stands for, so the tab does not move.
            Layout.preferredHeight: picker.implicitHeight
            verticalAlignment: Text.AlignVCenter
            visible: transcriptTab.tab.offersModelChoice && transcriptTab.tab.onDeviceModelName.length > 0
            textFormat: Text.PlainText
            text: qsTr("%1 on this computer").arg(transcriptTab.tab.onDeviceModelName)
        }
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "cancelEditButton"
            visible: transcriptTab.tab.isEditing
            text: qsTr("Cancel")
            onClicked: transcriptTab.tab.cancelEdit()
        }
        ProminentButton {
            objectName: "saveEditButton"
            visible: transcriptTab.tab.isEditing
            text: qsTr("Save")
            onClicked: transcriptTab.tab.saveEdit()
        }
        Button {
            objectName: "editButton"
            visible: !transcriptTab.tab.isEditing && transcriptTab.tab.canEdit
            text: qsTr("Edit")
            icon.source: Icons.source("pencil")
            icon.color: palette.buttonText
            flat: true
            onClicked: transcriptTab.tab.beginEdit()
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }

    ScrollView {
        id: scroll
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth

        ColumnLayout {
            x: Math.max(0, (scroll.availableWidth - width) / 2)
            width: Math.min(scroll.availableWidth, 760)
            spacing: 12

            Label {
                objectName: "saveError"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 16
                visible: transcriptTab.tab.saveError.length > 0
                textFormat: Text.PlainText
                text: transcriptTab.tab.saveError
                color: AppTheme.destructive
                wrapMode: Text.Wrap
            }

            // A run in progress.
            ColumnLayout {
                objectName: "transcriptionProgress"
                Layout.fillWidth: true
                Layout.margins: 28
                visible: transcriptTab.tab.body === TranscriptTabModel.Progress
                spacing: 12
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: transcriptTab.model ? transcriptTab.model.transcriptionProgress : 0
                }
                Label {
                    textFormat: Text.PlainText
                    text: transcriptTab.box.transcriptionStepText
                    color: AppTheme.secondaryText
                }
                TextEdit {
                    objectName: "partialText"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: transcriptTab.model ? transcriptTab.model.currentText : ""
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnTab: true
                    selectByKeyboard: true
                    Accessible.role: Accessible.EditableText
                    Accessible.readOnly: true
                    Accessible.name: qsTr("Transcript so far")
                    Accessible.description: text
                    wrapMode: TextEdit.Wrap
                    color: palette.text
                    font.pixelSize: 15
                }
                Button {
                    id: cancelTranscriptionButton
                    objectName: "cancelTranscriptionButton"
                    visible: !saveAgainButton.visible
                    onVisibleChanged: Qt.callLater(transcriptTab.placeLostFocus)
                    text: qsTr("Cancel")
                    Accessible.name: qsTr("Cancel Transcription")
                    onClicked: transcriptTab.model.cancelTranscription()
                }
                // A transcript that could not be stored stays here until it is.
                Button {
                    id: saveAgainButton
                    objectName: "saveTranscriptAgainButton"
                    visible: transcriptTab.model ? transcriptTab.model.hasUnsavedTranscript : false
                    text: qsTr("Save Transcript Again")
                    onClicked: transcriptTab.model.saveTranscriptAgain()
                }
            }

            // The editor.
            TextArea {
                objectName: "transcriptEditor"
                Accessible.name: qsTr("Transcript")
                Layout.fillWidth: true
                Layout.margins: 28
                Layout.minimumHeight: 360
                visible: transcriptTab.tab.body === TranscriptTabModel.Editor
                text: transcriptTab.tab.draft
                onTextChanged: if (visible) transcriptTab.tab.draft = text
                wrapMode: TextEdit.Wrap
                font.pixelSize: 15
                padding: 6
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)
                }
            }

            // The model that made it.
            Label {
                objectName: "transcriptMadeBy"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 20
                Layout.bottomMargin: -16
                visible: transcriptTab.tab.body === TranscriptTabModel.Transcript
                         && transcriptTab.tab.madeByText.length > 0
                textFormat: Text.PlainText
                text: transcriptTab.tab.madeByText
                color: AppTheme.secondaryText
                font.pixelSize: 12
                elide: Text.ElideRight
            }

            // The transcript.
            TextEdit {
                id: transcriptText
                objectName: "transcriptText"
                Layout.fillWidth: true
                Layout.margins: 28
                visible: transcriptTab.tab.body === TranscriptTabModel.Transcript
                onVisibleChanged: Qt.callLater(transcriptTab.placeLostFocus)
                text: transcriptTab.tab.transcriptText
                readOnly: true
                selectByMouse: true
                // Read and selected by keyboard too (arrows, Shift, Ctrl+A,
                // Ctrl+C), and read out in full by a screen reader.
                activeFocusOnTab: true
                selectByKeyboard: true
                Accessible.role: Accessible.EditableText
                Accessible.readOnly: true
                Accessible.name: qsTr("Transcript")
                Accessible.description: text
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: palette.text
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                font.pixelSize: 15
                FocusRing {
                    anchors.margins: -6
                    shown: transcriptText.activeFocus
                }
            }

            // Not transcribed yet.
            ColumnLayout {
                objectName: "transcriptEmptyState"
                Layout.fillWidth: true
                Layout.margins: 28
                visible: transcriptTab.tab.body === TranscriptTabModel.Empty
                spacing: 14
                ContentUnavailable {
                    Layout.fillWidth: true
                    title: transcriptTab.tab.emptyTitle
                    symbol: "text.quote"
                    description: transcriptTab.tab.emptyDescription
                }
                TranscriptionControls {
                    Layout.alignment: Qt.AlignHCenter
                    box: transcriptTab.box
                }
            }
        }
    }
}
