import QtQuick
import QtQuick.Controls
import Quorvel

// A line of text that opens something when clicked, as a web link does: a
// stop of the Tab chain, opened by Return or Space too, and a link for a
// screen reader.
Label {
    id: link

    signal activated()
    readonly property alias hovered: hover.hovered

    textFormat: Text.PlainText
    font.underline: hovered || activeFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.activated()
    Keys.onReturnPressed: link.activated()
    Keys.onEnterPressed: link.activated()
    Keys.onSpacePressed: link.activated()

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
