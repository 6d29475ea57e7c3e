import QtQuick
import QtQuick.Controls
import Quorvel

// A borderless button showing only a symbol in the secondary colour, with a
// tooltip. It takes the keyboard's focus like any button, and a screen
// reader reads its tooltip as its name unless it has a text.
ToolButton {
    id: button

    property string symbol
    property int symbolSize: 16
    property string toolTip
    property color tint: AppTheme.secondaryText

    display: AbstractButton.IconOnly
    icon.source: Icons.source(symbol)
    icon.color: tint
    icon.width: symbolSize
    icon.height: symbolSize
    padding: 4
    Accessible.name: text.length > 0 ? text : toolTip
    ToolTip.visible: hovered && toolTip.length > 0
    ToolTip.delay: 600
    ToolTip.text: toolTip

    FocusRing {}
}
