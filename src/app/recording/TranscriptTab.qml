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
        const taker = [cancelTranscriptionButton, transcriptList].find(item => item.visible)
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
        visible: transcriptTab.tab.body !== TranscriptTabModel.Transcript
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

    // Over the transcript, in place while it scrolls: parts that could not
    // be transcribed (and the way to redo only them), and the model that made it.
    Column {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.min(transcriptTab.width, 760) - 56
        visible: transcriptTab.tab.body === TranscriptTabModel.Transcript
        topPadding: 20
        bottomPadding: 12
        spacing: 10

        // Parts that could not be transcribed, and the way to redo only them.
        Rectangle {
            objectName: "transcriptGapNotice"
            width: parent.width
            height: visible ? gapColumn.implicitHeight + 24 : 0
            visible: transcriptTab.model ? transcriptTab.model.transcriptGapNotice.length > 0 : false
            radius: 8
            color: Qt.rgba(AppTheme.destructive.r, AppTheme.destructive.g, AppTheme.destructive.b, 0.10)
            Column {
                id: gapColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Label {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: transcriptTab.model ? transcriptTab.model.transcriptGapNotice : ""
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "redoMissingPartsButton"
                    visible: transcriptTab.model ? transcriptTab.model.canRedoMissingParts : false
                    enabled: transcriptTab.model ? !transcriptTab.model.isTranscribing : false
                    text: qsTr("Transcribe Missing Parts")
                    onClicked: transcriptTab.model.redoMissingParts()
                }
            }
        }

        // The model that made it.
        Label {
            objectName: "transcriptMadeBy"
            width: parent.width
            visible: transcriptTab.tab.madeByText.length > 0
            textFormat: Text.PlainText
            text: transcriptTab.tab.madeByText
            color: AppTheme.secondaryText
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }

    // The transcript: a list of its paragraphs, laid out only where they
    // are in sight, so a three-hour transcript opens at once. Arrow keys,
    // Page Up/Down, Space, Home and End scroll it.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: transcriptTab.tab.body === TranscriptTabModel.Transcript
        onVisibleChanged: Qt.callLater(transcriptTab.placeLostFocus)

        ListView {
            id: transcriptList
            objectName: "transcriptText"
            // The whole transcript the rows show.
            readonly property string text: transcriptTab.tab.transcriptText
            // From the tab's width, never the list's own: the list's width
            // follows its rows', and a row's width that followed it kept the
            // layout drawing frame after frame.
            readonly property real columnWidth: Math.max(0, Math.min(transcriptTab.width, 760) - 56)

            anchors.fill: parent
            clip: true
            activeFocusOnTab: true
            // Read out in full by a screen reader, whichever rows are laid out.
            Accessible.role: Accessible.EditableText
            Accessible.readOnly: true
            Accessible.name: qsTr("Transcript")
            Accessible.description: text
            boundsBehavior: Flickable.StopAtBounds
            // No current row: the list itself keeps the keyboard's focus
            // (and scrolls by its keys) rather than handing it to a paragraph.
            currentIndex: -1
            model: transcriptTab.tab.paragraphs
            ScrollBar.vertical: ScrollBar {}

            function scrollBy(distance) {
                const bottom = Math.max(originY, originY + contentHeight - height)
                contentY = Math.max(originY, Math.min(bottom, contentY + distance))
            }
            Keys.onUpPressed: scrollBy(-40)
            Keys.onDownPressed: scrollBy(40)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageUp)
                    scrollBy(-height * 0.9)
                else if (event.key === Qt.Key_PageDown || event.key === Qt.Key_Space)
                    scrollBy(height * 0.9)
                else if (event.key === Qt.Key_Home)
                    positionViewAtBeginning()
                else if (event.key === Qt.Key_End)
                    positionViewAtEnd()
                else
                    return
                event.accepted = true
            }

            delegate: TextEdit {
                required property string paragraph
                text: paragraph
                x: (transcriptTab.width - transcriptList.columnWidth) / 2
                width: transcriptList.columnWidth
                bottomPadding: 12
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: palette.text
                selectionColor: palette.highlight
                selectedTextColor: palette.highlightedText
                font.pixelSize: 15
            }

            footer: Item {
                width: 1
                height: 28
            }
        }
        FocusRing {
            shown: transcriptList.activeFocus
        }
    }
}
