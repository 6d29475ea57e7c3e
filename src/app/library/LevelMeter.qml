import QtQuick
import Quorvel

// The live input level: one capsule per level, oldest at the leading edge,
// growing up and down from the middle line. It has no animation of its own;
// it moves because its levels are replaced 20 times a second.
Item {
    id: meter

    property var levels: []
    property bool active: true

    readonly property real barWidth: Math.max(meter.width / Math.max(levels.length, 1) - 2, 2)
    readonly property color activeColor: AssetColors.named("AccentColor")
    readonly property color inactiveColor: Qt.rgba(palette.placeholderText.r, palette.placeholderText.g,
                                                   palette.placeholderText.b, 0.4)

    Row {
        id: bars
        objectName: "meterBars"
        height: meter.height
        spacing: 2

        Repeater {
            model: meter.levels.length

            Rectangle {
                required property int index
                readonly property real level: meter.levels[index]

                objectName: "meterBar"
                anchors.verticalCenter: parent.verticalCenter
                width: meter.barWidth
                height: Math.max(meter.height * Math.min(level, 1), 3)
                radius: Math.min(width, height) / 2
                color: meter.active ? meter.activeColor : meter.inactiveColor
            }
        }
    }
}
