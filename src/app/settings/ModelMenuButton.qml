import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Quorvel

// A compact borderless button showing a symbol and the current choice, at its
// own size; it opens the menu of the choices, where the current one carries a
// check mark. The model pickers draw themselves with it.
ToolButton {
    id: button

    property string symbol
    property string toolTip
    // The menu rows' titles, and the row with the check mark (-1: none).
    property var titles: []
    property int checkedIndex: -1

    signal chosen(int index)

    // Opens the menu under the button.
    function openMenu() {
        menu.open()
    }

    spacing: 6
    leftPadding: 8
    rightPadding: 8
    focusPolicy: Qt.TabFocus
    ToolTip.visible: hovered && !menu.visible
    ToolTip.delay: 600
    ToolTip.text: toolTip
    onClicked: openMenu()

    // The symbol and the choice in the text colour, then a small chevron
    // that tells the button opens a menu.
    contentItem: Row {
        spacing: button.spacing
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            sourceSize: Qt.size(16, 16)
            source: Icons.source(button.symbol)
            color: button.palette.buttonText
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.text
            font: button.font
            color: button.palette.buttonText
        }
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            sourceSize: Qt.size(9, 9)
            source: Icons.source("chevron.down")
            color: AppTheme.secondaryText
        }
    }

    Menu {
        id: menu
        objectName: "choicesMenu"
        // Right edges aligned: the pickers sit at the right end of their rows.
        x: button.width - width
        y: button.height
        // As wide as its widest row, so that every title (a model with its
        // service) shows whole.
        width: {
            let widest = 0
            for (let i = 0; i < count; ++i)
                widest = Math.max(widest, itemAt(i).implicitWidth)
            return Math.max(implicitWidth, widest + leftPadding + rightPadding)
        }

        Instantiator {
            model: button.titles
            delegate: MenuItem {
                id: row

                required property int index
                required property string modelData
                readonly property bool isChecked: index === button.checkedIndex
                readonly property color textColor: highlighted ? palette.highlightedText : palette.windowText

                objectName: "choice" + index
                text: modelData
                onTriggered: button.chosen(index)

                // The check mark's place is kept on every row, so the titles line up.
                contentItem: Row {
                    spacing: 6
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        IconImage {
                            objectName: "checkMark"
                            anchors.fill: parent
                            sourceSize: Qt.size(14, 14)
                            source: Icons.source("checkmark")
                            color: row.textColor
                            visible: row.isChecked
                        }
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: row.text
                        font: row.font
                        color: row.textColor
                    }
                }
            }
            onObjectAdded: (index, item) => menu.insertItem(index, item)
            onObjectRemoved: (index, item) => menu.removeItem(item)
        }
    }
}
