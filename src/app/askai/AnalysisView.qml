import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The content of an analysis window: its one message, followed live (a
// placeholder once it is deleted), and a follow-up field whose questions
// come back as answers in the chat.
Item {
    id: view

    property AnalysisWindowModel model

    Repeater {
        id: shown
        model: view.model ? view.model.message : null
        delegate: ColumnLayout {
            id: page
            required property string messageId
            required property string messageText
            required property bool isAI
            required property string header
            required property string headerIcon
            required property string modelName
            required property bool canEdit
            required property string contentKind
            required property var actionItems
            required property string shownText
            required property int hiddenLength
            width: view.width
            height: view.height
            spacing: 0

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ColumnLayout {
                    x: (parent.width - width) / 2
                    width: Math.min(940, view.width) - 56
                    spacing: 16
                    Item { Layout.preferredHeight: 12 }
                    MessageBubble {
                        Layout.fillWidth: true
                        list: view.model.message
                        messageId: page.messageId
                        messageText: page.messageText
                        isAI: page.isAI
                        header: page.header
                        headerIcon: page.headerIcon
                        modelName: page.modelName
                        canEdit: page.canEdit
                        contentKind: page.contentKind
                        actionItems: page.actionItems
                        shownText: page.shownText
                        hiddenLength: page.hiddenLength
                        expandable: false
                        onDeleted: view.model.close()
                    }
                    ThinkingRow {
                        objectName: "thinkingRow"
                        visible: view.model.busy
                        text: qsTr("Thinking…")
                    }
                    Item { Layout.preferredHeight: 12 }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 14
                LLMModelPicker {}
                TextField {
                    objectName: "followUpField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Ask a follow-up about this…")
                    Accessible.name: qsTr("Follow-up question")
                    text: view.model.followUp
                    onTextChanged: view.model.followUp = text
                    onAccepted: view.model.sendFollowUp()
                }
                BusyIndicator {
                    visible: view.model.busy
                    running: visible
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                }
                SymbolButton {
                    objectName: "sendButton"
                    visible: !view.model.busy
                    symbol: "arrow.up.circle.fill"
                    symbolSize: 26
                    tint: AssetColors.named("AccentColor")
                    enabled: view.model.canSend
                    opacity: enabled ? 1 : 0.4
                    toolTip: qsTr("Send")
                    onClicked: view.model.sendFollowUp()
                }
            }
        }
    }

    ColumnLayout {
        objectName: "deletedPlaceholder"
        anchors.centerIn: parent
        visible: !view.model || !view.model.messageExists
        spacing: 8
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            symbol: "trash"
            size: 40
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Message deleted")
            font.pointSize: 14
            font.bold: true
        }
    }
}
