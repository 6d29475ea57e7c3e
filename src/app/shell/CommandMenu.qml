import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// A menu of the menu bar: each row shows its action's shortcut at the right
// end.
Menu {
    id: menu

    readonly property Commands commands: Commands {}

    delegate: MenuItem {
        id: row

        readonly property color textColor: row.highlighted ? row.palette.highlightedText : row.palette.text

        contentItem: RowLayout {
            spacing: 28
            IconLabel {
                Layout.fillWidth: true
                alignment: Qt.AlignLeft
                text: row.text
                font: row.font
                color: row.textColor
            }
            Label {
                objectName: "shortcutText"
                textFormat: Text.PlainText
                text: row.action ? menu.commands.shortcutText(row.action.shortcut) : ""
                font: row.font
                color: row.textColor
                opacity: 0.7
            }
        }
    }
}
