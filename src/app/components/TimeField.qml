import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// A time of day entered from the keyboard or the mouse: an hour and a minute
// segment, and AM/PM where the locale writes times that way. Digits type
// into the selected segment (two digits, or one that no second digit can
// follow, move on to the next), Up and Down step it (the minute by
// `minuteStep`), Left and Right choose the segment, A and P choose the half
// of the day; a press selects the segment under it. `minutes` is the time
// as minutes after midnight; the field never sets it itself but reports
// each change in `edited`, for its owner to store.
FocusScope {
    id: field

    property int minutes: 0
    property bool use12Hour: false
    property string amText: "AM"
    property string pmText: "PM"
    property int minuteStep: 1
    // 0 the hour, 1 the minute, 2 AM/PM.
    property int segment: 0
    readonly property string text: hourText + ":" + minuteText + (use12Hour ? " " + halfText : "")

    signal edited(int minutes)

    readonly property int hour24: Math.floor(minutes / 60)
    readonly property int minute: minutes % 60
    readonly property bool isPm: hour24 >= 12
    readonly property string hourText: use12Hour ? String((hour24 + 11) % 12 + 1) : pad(hour24)
    readonly property string minuteText: pad(minute)
    readonly property string halfText: isPm ? pmText : amText
    readonly property int lastSegment: use12Hour ? 2 : 1

    // Digits typed into the selected segment so far.
    property string typed: ""

    implicitWidth: frame.implicitWidth
    implicitHeight: 28
    activeFocusOnTab: true
    Accessible.role: Accessible.SpinBox
    Accessible.name: text

    onActiveFocusChanged: typed = ""
    onSegmentChanged: typed = ""

    function pad(value) {
        return (value < 10 ? "0" : "") + value
    }
    function report(hour, minute) {
        const value = ((hour % 24 + 24) % 24) * 60 + minute
        if (value !== minutes)
            edited(value)
    }
    // The 24-hour hour for `hour` as typed in the current form.
    function typedHour(hour) {
        return use12Hour ? hour % 12 + (isPm ? 12 : 0) : hour
    }
    function step(direction) {
        if (segment === 0) {
            report(hour24 + direction, minute)
        } else if (segment === 1) {
            const snapped = Math.floor(minute / minuteStep) * minuteStep
            const next = direction > 0 ? snapped + minuteStep : (snapped === minute ? minute - minuteStep : snapped)
            report(hour24, (next % 60 + 60) % 60)
        } else {
            report(hour24 + 12, minute)
        }
    }
    function typeDigit(digit) {
        if (segment === 2)
            return
        const maximum = segment === 1 ? 59 : (use12Hour ? 12 : 23)
        let text = typed + digit
        if (parseInt(text) > maximum)
            text = String(digit)
        const value = parseInt(text)
        // A segment is complete with two digits, or with one that no second
        // digit can follow.
        const complete = text.length === 2 || value * 10 > maximum
        if (segment === 1)
            report(hour24, value)
        else if (!use12Hour || value > 0)
            report(typedHour(value), minute)
        typed = complete ? "" : text
        if (complete && segment < lastSegment)
            segment = segment + 1
    }
    function chooseHalf(pm) {
        if (use12Hour && pm !== isPm)
            report(hour24 + 12, minute)
    }

    Keys.onPressed: event => {
        const key = event.key
        if (key >= Qt.Key_0 && key <= Qt.Key_9) {
            typeDigit(key - Qt.Key_0)
        } else if (key === Qt.Key_Up) {
            step(1)
        } else if (key === Qt.Key_Down) {
            step(-1)
        } else if (key === Qt.Key_Left) {
            segment = Math.max(0, segment - 1)
        } else if (key === Qt.Key_Right) {
            segment = Math.min(lastSegment, segment + 1)
        } else if (key === Qt.Key_A || key === Qt.Key_P) {
            chooseHalf(key === Qt.Key_P)
        } else {
            return
        }
        event.accepted = true
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        implicitWidth: segments.implicitWidth + 16
        radius: 5
        color: palette.base
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? palette.highlight : Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.2)

        // A press focuses the field and selects the segment under it.
        MouseArea {
            anchors.fill: parent
            onPressed: mouse => {
                field.forceActiveFocus()
                for (const part of [hourSegment, minuteSegment, halfSegment]) {
                    const x = mapToItem(part, mouse.x, mouse.y).x
                    if (part.visible && x >= 0 && x <= part.width)
                        field.segment = part.index
                }
            }
        }

        RowLayout {
            id: segments
            anchors.centerIn: parent
            spacing: 1
            Segment {
                id: hourSegment
                objectName: "hourSegment"
                index: 0
                text: field.hourText
                widest: "00"
            }
            Label {
                text: ":"
                font.pixelSize: 13
            }
            Segment {
                id: minuteSegment
                objectName: "minuteSegment"
                index: 1
                text: field.minuteText
                widest: "00"
            }
            Segment {
                id: halfSegment
                objectName: "halfSegment"
                Layout.leftMargin: 3
                index: 2
                visible: field.use12Hour
                text: field.halfText
                widest: field.amText.length > field.pmText.length ? field.amText : field.pmText
            }
        }
    }

    component Segment: Rectangle {
        property int index
        property alias text: label.text
        // The widest text the segment shows, so that the field keeps its
        // width as the time changes.
        property alias widest: widestText.text

        implicitWidth: Math.max(label.implicitWidth, widestText.width) + 4
        implicitHeight: label.implicitHeight + 2
        radius: 3
        color: field.activeFocus && field.segment === index ? palette.highlight : "transparent"

        TextMetrics {
            id: widestText
            font: label.font
        }
        Label {
            id: label
            anchors.centerIn: parent
            font.pixelSize: 13
            textFormat: Text.PlainText
            color: field.activeFocus && field.segment === parent.index ? palette.highlightedText : palette.text
        }
    }
}
