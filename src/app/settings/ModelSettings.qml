import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Models tab of the settings window: the language-model and
// transcription-service pickers; the "On-device transcription" switch with
// the speech model and its state; and a key and service address per AI
// service. Keys are written, never read back: a field shows only the masked
// key it replaces.
Item {
    id: page

    // The tab's state and actions (tests and screenshots reach it here).
    property alias view: modelState

    implicitWidth: 560
    implicitHeight: form.implicitHeight + 40

    ModelSettingsModel {
        id: modelState
        appServices: Services
    }
    // Each showing reads the keys and addresses as they are now.
    Connections {
        target: page.Window.window
        function onVisibleChanged() {
            if (page.Window.window.visible)
                modelState.reload()
        }
    }

    // One service's row: its name, its address and its key, in columns
    // that line up from row to row, and under them why a key entered was
    // not kept. Both fields are kept when the user leaves them (Enter, Tab,
    // a click elsewhere) and when the window closes, so a key typed is never
    // shown as dots without being kept.
    component KeyRow: Column {
        id: keyRow
        property int index
        readonly property var service: modelState.services[index]

        // Keeps what the fields hold; an empty key field removes the key
        // only when asked to (Enter), never by passing through it.
        function keep(removeEmptyKey) {
            // The model compares with the file as it is now: the row's
            // copy may be older than a change made behind the window.
            modelState.setServiceUrl(keyRow.index, urlField.text)
            if (keyField.text.length === 0 && !removeEmptyKey)
                return
            if (modelState.setKey(keyRow.index, keyField.text))
                keyField.text = ""
        }

        objectName: "keyRow" + index
        width: parent ? parent.width : implicitWidth

        Connections {
            target: keyRow.Window.window
            function onVisibleChanged() {
                if (!keyRow.Window.window.visible)
                    keyRow.keep(false)
            }
        }

        FormRow {
            width: keyRow.width

            Label {
                Layout.preferredWidth: 84
                textFormat: Text.PlainText
                text: keyRow.service.name
                font.pixelSize: 13
            }
            TextField {
                id: urlField
                objectName: "urlField" + keyRow.index
                Layout.fillWidth: true
                text: keyRow.service.serviceUrl
                placeholderText: qsTr("Service address")
                Accessible.name: qsTr("%1 service address").arg(keyRow.service.name)
                onEditingFinished: keyRow.keep(false)
            }
            TextField {
                id: keyField
                objectName: "keyField" + keyRow.index
                Layout.preferredWidth: 150
                echoMode: TextInput.Password
                Accessible.name: qsTr("%1 key").arg(keyRow.service.name)
                enabled: !keyRow.service.fromEnvironment
                placeholderText: keyRow.service.fromEnvironment ? qsTr("Set by %1").arg(keyRow.service.environmentVariable)
                               : keyRow.service.hasKey ? keyRow.service.maskedKey : qsTr("Key")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Leaving the field keeps the %1 key; an empty field and Enter removes it").arg(keyRow.service.name)
                // Enter is seen before the field's own handling, which
                // finishes the editing (keeping the key) before it accepts:
                // only an Enter on an empty field removes the key.
                Keys.onReturnPressed: (event) => { keyRow.keep(true); event.accepted = false }
                Keys.onEnterPressed: (event) => { keyRow.keep(true); event.accepted = false }
                onEditingFinished: keyRow.keep(false)
            }
        }
        Label {
            objectName: "keyProblem" + keyRow.index
            visible: text.length > 0
            x: 14
            width: keyRow.width - 28
            bottomPadding: 8
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: AppTheme.destructive
            textFormat: Text.PlainText
            text: keyRow.service.keyProblem
        }
    }

    FocusFollowingFlickable {
        objectName: "modelsFlickable"
        anchors.fill: parent
        contentHeight: form.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            objectName: "modelsForm"
            x: 20
            y: 20
            width: page.width - 40
            spacing: 18

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    label: qsTr("AI model")
                    LLMModelPicker {
                        objectName: "llmModelPicker"
                        Accessible.name: qsTr("AI model: %1").arg(text)
                    }
                }
                FormRow {
                    label: qsTr("Transcription model")
                    TranscriptionModelPicker {
                        objectName: "transcriptionModelPicker"
                        Accessible.name: qsTr("Transcription model: %1").arg(text)
                        enabled: !modelState.defaultLocalModel
                    }
                }
            }

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    label: qsTr("On-device transcription")
                    Switch {
                        objectName: "onDeviceSwitch"
                        Accessible.name: qsTr("On-device transcription")
                        checked: modelState.defaultLocalModel
                        onToggled: modelState.defaultLocalModel = checked
                    }
                }
                FormRow {
                    label: qsTr("Speech model")
                    Button {
                        objectName: "loadModelButton"
                        visible: modelState.canLoadModel
                        text: qsTr("Load")
                        onClicked: modelState.loadModel()
                    }
                    Label {
                        objectName: "modelState"
                        textFormat: Text.PlainText
                        text: modelState.modelName + " · " + modelState.modelStateText
                        elide: Text.ElideMiddle
                        horizontalAlignment: Text.AlignRight
                        Layout.fillWidth: true
                        opacity: 0.75
                    }
                }
                footer: Label {
                    width: form.width - 28
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    opacity: 0.7
                    text: qsTr("When on, recordings are transcribed on this computer and the cloud service above is not used.")
                }
            }

            FormSection {
                Layout.fillWidth: true
                KeyRow { index: 0 }
                KeyRow { index: 1 }
                KeyRow { index: 2 }
                KeyRow { index: 3 }
                KeyRow { index: 4 }
                footer: Label {
                    objectName: "keyStorage"
                    width: form.width - 28
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    opacity: 0.7
                    color: modelState.keyError.length > 0 ? "#c0392b" : palette.text
                    textFormat: Text.PlainText
                    text: modelState.keyError.length > 0 ? modelState.keyError : modelState.keyStorageText
                }
            }
        }
    }
}
