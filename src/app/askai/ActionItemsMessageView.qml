import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// An "Action Items" reply as a list: each item's words as the model wrote
// them, with its assignee, due date and priority below. Read-only; items
// are checked off in the Tasks tab.
ColumnLayout {
    // [{text, caption}]
    property var items: []

    spacing: 8

    Label {
        visible: parent.items.length === 0
        text: qsTr("No action items found in this recording.")
        color: AppTheme.secondaryText
    }
    Repeater {
        model: parent.items
        delegate: RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 8
            SymbolImage {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                symbol: "circle"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                TextEdit {
                    Layout.fillWidth: true
                    text: modelData.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: palette.text
                    font.pointSize: 11
                }
                TextEdit {
                    Layout.fillWidth: true
                    visible: modelData.caption.length > 0
                    text: modelData.caption
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: AppTheme.secondaryText
                    font.pointSize: 8.5
                }
            }
        }
    }
}
