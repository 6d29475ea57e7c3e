import QtQuick
import QtQuick.Layouts
import Quorvel

// One rounded section of a grouped form: its rows stacked, a hairline
// between visible rows, and an optional footer under the box.
ColumnLayout {
    id: section

    default property alias rows: rowColumn.data
    property alias footer: footerSlot.data

    spacing: 6

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight
        radius: 10
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.08)

        Column {
            id: rowColumn
            width: parent.width
        }

        // The hairlines sit on the top edge of every visible row but the first.
        Repeater {
            model: rowColumn.children.length
            delegate: Rectangle {
                readonly property Item row: rowColumn.children[index]
                readonly property bool isFirstVisible: {
                    for (let i = 0; i < index; ++i) {
                        if (rowColumn.children[i].visible)
                            return false
                    }
                    return true
                }
                visible: row && row.visible && !isFirstVisible
                x: 14
                y: row ? row.y : 0
                width: parent.width - 28
                height: 1
                color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.1)
            }
        }
    }

    Item {
        id: footerSlot
        Layout.fillWidth: true
        Layout.leftMargin: 14
        implicitHeight: childrenRect.height
        visible: children.length > 0
    }
}
