import QtQuick
import QtQuick.Controls
import Quorvel

// A tool tip that shows its text as it is, for text from users and services:
// the style's tool tip (and so the attached `ToolTip.text`) formats text that
// looks like HTML.
ToolTip {
    id: tip

    contentItem: Label {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
