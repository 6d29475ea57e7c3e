import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The recorder bar of the library window: an idle face with the Record
// button, and a recording face with the status dot, the elapsed time, the
// level meter and the pause, discard and stop buttons.
Item {
    id: bar

    required property RecorderBarModel recorder

    implicitWidth: 720
    implicitHeight: Math.max(idleFace.implicitHeight, recordingFace.implicitHeight) + 20

    // The platform's bar material, with a divider along the top edge.
    Rectangle {
        anchors.fill: parent
        color: Qt.darker(palette.window, 1.03)
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: palette.mid
    }

    // The switch between the faces: a 0.2 s ease that settles like a
    // critically damped spring, without overshoot.
    component FaceTransition: NumberAnimation {
        duration: 200
        easing.type: Easing.OutQuad
    }

    RowLayout {
        id: idleFace
        objectName: "idleFace"
        anchors { fill: parent; leftMargin: 20; rightMargin: 20; topMargin: 10; bottomMargin: 10 }
        visible: opacity > 0
        opacity: bar.recorder.isRecording ? 0 : 1
        Behavior on opacity { FaceTransition {} }

        ProminentButton {
            objectName: "recordButton"
            text: qsTr("Record")
            symbol: "record.circle"
            tint: "#d7263d"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Start a new recording (Ctrl+N)")
            onClicked: bar.recorder.record()
        }
        Label {
            objectName: "idleHint"
            Layout.fillWidth: true
            elide: Text.ElideRight
            font.pointSize: Qt.application.font.pointSize - 1
            // A start that failed, or a recording that stopped part-way,
            // says why in place of the hint.
            color: bar.recorder.startError.length > 0 || bar.recorder.interruptionError.length > 0
                   ? "#d7263d" : palette.placeholderText
            textFormat: Text.PlainText
            text: bar.recorder.startError.length > 0
                  ? qsTr("Recording could not start: %1").arg(bar.recorder.startError)
                  : bar.recorder.interruptionError.length > 0
                    ? qsTr("Recording stopped: %1").arg(bar.recorder.interruptionError)
                    : qsTr("Ctrl+N to start · drop audio files anywhere to import")
        }
    }

    RowLayout {
        id: recordingFace
        objectName: "recordingFace"
        anchors { fill: parent; leftMargin: 20; rightMargin: 20; topMargin: 10; bottomMargin: 10 }
        spacing: 16
        visible: opacity > 0
        opacity: bar.recorder.isRecording ? 1 : 0
        Behavior on opacity { FaceTransition {} }

        Rectangle {
            objectName: "statusDot"
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: bar.recorder.isPaused ? "#f08c00" : "#e03131"
            opacity: bar.recorder.isPaused ? 1.0 : 0.9
        }
        Label {
            objectName: "elapsedTime"
            Layout.minimumWidth: 70
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            text: bar.recorder.elapsedText
            font.family: "monospace"
            font.pointSize: Qt.application.font.pointSize + 5
            font.weight: Font.DemiBold
        }
        LevelMeter {
            objectName: "levelMeter"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            levels: bar.recorder.levels
            active: !bar.recorder.isPaused
        }
        SymbolButton {
            objectName: "pauseButton"
            icon.source: Icons.source(bar.recorder.pauseSymbol)
            ToolTip.visible: hovered
            ToolTip.text: bar.recorder.pauseToolTip
            onClicked: bar.recorder.togglePause()
        }
        SymbolButton {
            objectName: "discardButton"
            icon.source: Icons.source("trash")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Discard")
            onClicked: bar.recorder.discard()
        }
        ProminentButton {
            objectName: "stopButton"
            // "&" would mark a keyboard mnemonic.
            text: qsTr("Stop & Save").replace(/&/g, "&&")
            Accessible.name: qsTr("Stop & Save")
            symbol: "stop.circle.fill"
            tint: AssetColors.named("BrandActionFill")
            onClicked: bar.recorder.stopAndSave()
        }
    }

    // A button that shows only its symbol; its tooltip is its name for a
    // screen reader.
    component SymbolButton: Button {
        display: AbstractButton.IconOnly
        implicitWidth: implicitHeight + 8
        Accessible.name: ToolTip.text
    }

    // A large button filled with a tint colour, with a symbol and a headline label.
    component ProminentButton: Button {
        id: prominent

        property string symbol
        property color tint

        icon.source: Icons.source(symbol)
        icon.color: "white"
        palette.buttonText: "white"
        font.weight: Font.DemiBold
        leftPadding: 16
        rightPadding: 18
        topPadding: 8
        bottomPadding: 8
        background: Rectangle {
            implicitHeight: 32
            radius: 6
            color: prominent.down ? Qt.darker(prominent.tint, 1.2)
                                  : prominent.hovered ? Qt.lighter(prominent.tint, 1.1) : prominent.tint
            border.color: Qt.darker(prominent.tint, 1.25)
        }
        // The keyboard's focus, as a ring outside the tinted fill.
        FocusRing {
            anchors.margins: -3
            radius: 8
        }
    }
}
