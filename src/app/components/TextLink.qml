import QtQuick
import QtQuick.Controls
import Quorvel

// A line of text that opens something when clicked, as a web link does: a
// stop of the Tab chain, opened by Return or Space too, and a link for a
// screen reader. The text is a Label inside a plain item: a Label sets its
// own role ("label") once a screen reader listens, over the one a view gives
// it, where a plain item keeps the link's.
Item {
    id: link

    signal activated()
    readonly property alias hovered: hover.hovered
    property alias text: label.text
    property alias color: label.color
    property alias font: label.font

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.focusable: true
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()

    Label {
        id: label
        anchors.fill: parent
        textFormat: Text.PlainText
        font.underline: link.hovered || link.activeFocus
        Accessible.ignored: true
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.activated()
    }
    FocusRing {
        anchors.margins: -3
        radius: 4
        shown: link.activeFocus
    }
}
