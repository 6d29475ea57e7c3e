import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Models tab of the settings window: one group of two labelled rows,
// "AI model" with the language-model picker and "Transcription model" with
// the transcription-service picker. It holds no state: the pickers read and
// write the stores the analyses and the transcription read. It has an ideal
// size and fills whatever area it is given (a tab's page, a StackLayout
// cell, or anchors.fill).
Item {
    id: page

    implicitWidth: 560
    implicitHeight: group.implicitHeight + 2 * group.anchors.margins

    // The grouped form: rows on one rounded surface, divided by a hairline.
    Rectangle {
        id: group
        objectName: "modelsForm"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        implicitHeight: rows.implicitHeight
        radius: 8
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)

        ColumnLayout {
            id: rows
            anchors { left: parent.left; right: parent.right; top: parent.top }
            spacing: 0

            FormRow {
                title: qsTr("AI model")
                MacLLMModelPicker {
                    objectName: "llmModelPicker"
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                implicitHeight: 1
                color: group.border.color
            }
            FormRow {
                title: qsTr("Transcription model")
                MacTranscriptionModelPicker {
                    objectName: "transcriptionModelPicker"
                }
            }
        }
    }

    // A label on the left, its control at the right edge.
    component FormRow: RowLayout {
        property alias title: rowLabel.text

        Layout.fillWidth: true
        Layout.minimumHeight: 44
        Layout.leftMargin: 14
        Layout.rightMargin: 6
        spacing: 12

        Label {
            id: rowLabel
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
    }
}
