import QtQuick
import QtQuick.Controls
import Quorvel

// Segments of equal width, one of them chosen.
Rectangle {
    id: segments

    property var titles: []
    property int currentIndex: 0
    signal picked(int index)

    implicitHeight: 28
    radius: 7
    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, AppTheme.isDark ? 0.10 : 0.06)

    Row {
        anchors { fill: parent; margins: 2 }
        Repeater {
            model: segments.titles
            delegate: AbstractButton {
                id: segment
                required property string modelData
                required property int index
                readonly property bool chosen: segments.currentIndex === index
                objectName: "segment"
                width: (segments.width - 4) / Math.max(1, segments.titles.length)
                height: parent.height
                text: modelData
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: 5
                    color: segment.chosen ? (AppTheme.isDark ? Qt.lighter(palette.base, 1.6) : palette.base)
                                          : "transparent"
                    border.width: segment.chosen && !AppTheme.isDark ? 1 : 0
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                }
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                }
                onClicked: segments.picked(index)
            }
        }
    }
}
