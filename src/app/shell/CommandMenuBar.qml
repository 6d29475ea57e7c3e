import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// The main window's menu bar. Its titles do not take part in the bar's own
// hover tracking: with it, a menu closed by Escape while the pointer rested
// on its title left that title highlighted and the bar in a state where
// merely passing over another title opened that menu. Hovering is followed
// here instead: it lights a title, and moves an open menu along the bar.
MenuBar {
    id: bar

    function hasOpenMenu() {
        for (let i = 0; i < bar.count; ++i) {
            if (bar.menuAt(i).visible)
                return true
        }
        return false
    }

    delegate: MenuBarItem {
        id: title

        hoverEnabled: false
        // "&File" marks F as the title's mnemonic: read as "File".
        Accessible.name: title.text.replace(/&(.)/g, "$1")

        HoverHandler {
            id: pointer
            // Switching menus goes through the title's own trigger, which the
            // bar answers by closing the open menu and opening this one.
            onHoveredChanged: {
                if (hovered && title.menu && !title.menu.visible && bar.hasOpenMenu())
                    title.triggered()
            }
        }

        // Lit while its menu is open or the pointer is on it; the bar's own
        // highlight also stays on a title whose menu its click closed.
        readonly property bool lit: title.down || pointer.hovered || (title.menu !== null && title.menu.visible)

        contentItem: IconLabel {
            spacing: title.spacing
            mirrored: title.mirrored
            display: title.display
            alignment: Qt.AlignLeft
            text: title.text
            font: title.font
            color: title.lit ? title.palette.highlightedText : title.palette.text
        }
        background: Rectangle {
            implicitWidth: 20
            implicitHeight: 20
            color: title.palette.highlight
            visible: title.lit
        }
    }
}
