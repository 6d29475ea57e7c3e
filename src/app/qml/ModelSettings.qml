import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Models tab of the settings window: one section of two labelled rows,
// "AI model" with the language-model picker and "Transcription model" with
// the transcription-service picker. It holds no state: the pickers read and
// write the stores the analyses and the transcription read.
Item {
    id: page

    implicitWidth: 560
    implicitHeight: form.implicitHeight + 40

    ColumnLayout {
        id: form
        objectName: "modelsForm"
        anchors.fill: parent
        anchors.margins: 20

        FormSection {
            Layout.fillWidth: true
            FormRow {
                label: qsTr("AI model")
                LLMModelPicker {
                    objectName: "llmModelPicker"
                }
            }
            FormRow {
                label: qsTr("Transcription model")
                TranscriptionModelPicker {
                    objectName: "transcriptionModelPicker"
                }
            }
        }

        Item { Layout.fillHeight: true }
    }
}
