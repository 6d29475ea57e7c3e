import QtQuick
import QtQuick.Controls
import Quorvel

// A borderless button showing only a symbol in the secondary colour, with a
// tooltip.
ToolButton {
    property string symbol
    property int symbolSize: 16
    property string toolTip
    property color tint: AppTheme.secondaryText

    display: AbstractButton.IconOnly
    focusPolicy: Qt.NoFocus
    icon.source: Icons.source(symbol)
    icon.color: tint
    icon.width: symbolSize
    icon.height: symbolSize
    padding: 4
    ToolTip.visible: hovered && toolTip.length > 0
    ToolTip.delay: 600
    ToolTip.text: toolTip
}
