import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// "Transcribe", or while a run is in progress its compact progress; nothing
// when the audio is not on this computer. The Transcript and Summary tabs
// show it under "Not transcribed yet".
Item {
    id: controls

    required property RecordingDetailBox box
    readonly property var model: box.work

    // As wide as the line under the button, so that a layout gives it all
    // of its width and none of it is cut off at the sides.
    implicitWidth: Math.max(button.implicitWidth, 280, lastStep.visible ? lastStep.width : 0)
    implicitHeight: !box.canTranscribeHere ? 0 : model && model.isTranscribing
                                                 ? progress.implicitHeight
                                                 : button.implicitHeight + (lastStep.visible ? lastStep.implicitHeight + 8 : 0)
    visible: box.canTranscribeHere

    ProminentButton {
        id: button
        objectName: "transcribeButton"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !(controls.model && controls.model.isTranscribing)
        text: controls.box.transcribeText
        icon.source: Icons.source("waveform.badge.magnifyingglass")
        font.pixelSize: 14
        padding: 10
        leftPadding: 18
        rightPadding: 18
        enabled: controls.box.canTranscribeHere
        onClicked: controls.model.transcribe()
    }

    // How the last run ended ("Transcription failed: …" and the like) stays
    // in view until the next run starts.
    Label {
        id: lastStep
        objectName: "lastTranscriptionStep"
        anchors.top: button.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 480)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        visible: button.visible && text.length > 0
        textFormat: Text.PlainText
        text: controls.model ? controls.model.currentTranscriptionStep : ""
        color: AppTheme.secondaryText
    }

    ColumnLayout {
        id: progress
        objectName: "compactProgress"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.model && controls.model.isTranscribing
        spacing: 8
        ProgressBar {
            Layout.preferredWidth: 280
            from: 0
            to: 1
            value: controls.model ? controls.model.transcriptionProgress : 0
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: controls.box.transcriptionStepText
            color: AppTheme.secondaryText
        }
    }
}
