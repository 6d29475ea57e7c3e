import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel

// Edits the extra context text sent with every analysis and question.
Popup {
    id: popover

    // The Ask AI tab's state, whose contextText this edits.
    property AskAITabModel tab

    padding: 16
    // Opened by keyboard, the keys go into it.
    focus: true
    background: Rectangle {
        radius: 10
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.15)
    }
    ColumnLayout {
        spacing: 10
        Label {
            text: qsTr("Context for AI")
            font.bold: true
        }
        Label {
            text: qsTr("Added to every analysis and question to improve the answers.")
            font.pointSize: 8.5
            color: AppTheme.secondaryText
        }
        ScrollView {
            Layout.preferredWidth: 340
            Layout.preferredHeight: 160
            TextArea {
                objectName: "contextEditor"
                Accessible.name: qsTr("Context for the AI")
                text: popover.tab ? popover.tab.contextText : ""
                onTextChanged: if (popover.tab) popover.tab.contextText = text
                wrapMode: TextEdit.Wrap
                padding: 4
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                text: qsTr("Import file…")
                onClicked: importer.open()
            }
            Item { Layout.fillWidth: true }
            Button {
                text: qsTr("Clear")
                enabled: popover.tab && popover.tab.contextText.length > 0
                onClicked: popover.tab.contextText = ""
            }
        }
    }
    FileDialog {
        id: importer
        nameFilters: [qsTr("Text files (*.txt *.md *.text)")]
        onAccepted: popover.tab.importContextFile(selectedFile)
    }
}
