import QtQuick
import QtQuick.Controls
import Quorvel

// A menu entry that shows its text as it is. The style's entry formats text
// that looks like HTML (and Qt 6.4 crashes laying out an image tag there):
// every entry that shows a name of a group, a term or a person is this one.
MenuItem {
    id: item

    contentItem: Label {
        readonly property real arrowPadding: item.subMenu && item.arrow ? item.arrow.width + item.spacing : 0
        readonly property real indicatorPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        leftPadding: item.mirrored ? arrowPadding : indicatorPadding
        rightPadding: item.mirrored ? indicatorPadding : arrowPadding
        textFormat: Text.PlainText
        text: item.text
        font: item.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: item.down || item.highlighted ? item.palette.highlightedText : item.palette.text
    }
}
