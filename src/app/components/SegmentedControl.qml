import QtQuick
import QtQuick.Controls
import Quorvel

// Segments of equal width, one of them chosen. By keyboard it is one stop of
// the Tab chain, as a group of radio buttons is: Left and Right (Up and Down)
// choose the segment before or after, Home and End the first and the last. A
// screen reader hears each segment as a radio button, checked when chosen.
Rectangle {
    id: segments

    property var titles: []
    property int currentIndex: 0
    signal picked(int index)


    implicitHeight: 28
    radius: 7
    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, AppTheme.isDark ? 0.10 : 0.06)
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: titles.join(", ")

    Keys.onPressed: event => {
        const last = segments.titles.length - 1
        const steps = {
            [Qt.Key_Left]: segments.currentIndex - 1,
            [Qt.Key_Up]: segments.currentIndex - 1,
            [Qt.Key_Right]: segments.currentIndex + 1,
            [Qt.Key_Down]: segments.currentIndex + 1,
            [Qt.Key_Home]: 0,
            [Qt.Key_End]: last
        }
        if (!(event.key in steps))
            return
        const index = Math.max(0, Math.min(last, steps[event.key]))
        if (index !== segments.currentIndex)
            segments.picked(index)
        event.accepted = true
    }

    FocusRing {
        shown: segments.activeFocus
        radius: segments.radius + 1
    }

    Row {
        anchors { fill: parent; margins: 2 }
        Repeater {
            model: segments.titles
            // A plain item, not a button: a control's own role would
            // override the radio button a screen reader must hear.
            delegate: Rectangle {
                id: segment
                required property string modelData
                required property int index
                readonly property bool chosen: segments.currentIndex === index
                objectName: "segment"
                width: (segments.width - 4) / Math.max(1, segments.titles.length)
                height: parent.height
                radius: 5
                color: segment.chosen ? (AppTheme.isDark ? Qt.lighter(palette.base, 1.6) : palette.base)
                                      : "transparent"
                border.width: segment.chosen && !AppTheme.isDark ? 1 : 0
                border.color: Qt.rgba(0, 0, 0, 0.08)
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: chosen
                Accessible.onPressAction: segments.picked(index)
                Label {
                    anchors.fill: parent
                    textFormat: Text.PlainText
                    text: segment.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                }
                TapHandler {
                    onTapped: segments.picked(segment.index)
                }
            }
        }
    }
}
