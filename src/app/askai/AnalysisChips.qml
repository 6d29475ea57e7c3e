import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The edition's one-click analyses above the chat, with the language-model
// picker; every chip is disabled while the AI works.
ColumnLayout {
    id: chipsBlock

    // [{title, icon}]
    property var chips: []
    property bool busy

    signal chosen(string title)

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: qsTr("Create")
            font.pointSize: 8.5
            font.weight: Font.DemiBold
            color: AppTheme.secondaryText
        }
        Item { Layout.fillWidth: true }
        LLMModelPicker {}
    }
    GridLayout {
        objectName: "chipGrid"
        Layout.fillWidth: true
        columns: Math.max(1, Math.floor((width + 8) / (170 + 8)))
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: chipsBlock.chips
            delegate: Button {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 170
                enabled: !chipsBlock.busy
                text: modelData.title
                topPadding: 8
                bottomPadding: 8
                contentItem: RowLayout {
                    spacing: 6
                    SymbolImage {
                        symbol: modelData.icon
                        color: AssetColors.named("AccentColor")
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: parent.parent.text
                        elide: Text.ElideRight
                    }
                }
                onClicked: chipsBlock.chosen(modelData.title)
            }
        }
    }
}
