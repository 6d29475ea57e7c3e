import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Quorvel

// The guided tour over the recording window: the window dimmed with a ring
// cut out around the current step's element, and the step's card. Elements
// register under their target names ("title", "tabs", "player", "chips",
// "composer"); a step whose element is not registered or not shown has its
// card at the step's fallback place. Clicks outside the card go nowhere.
// By keyboard: Escape skips the tour wherever the focus is; the card's
// buttons are in the Tab chain (Return presses the focused one), and the tour
// started from Help puts the focus on its main button.
Item {
    id: overlay

    property RecordingTourModel tour
    property var targets: ({})
    // Bumped when a target registers, so the spot is worked out again.
    property int targetRevision: 0

    function registerTarget(name, item) {
        targets[name] = item
        targetRevision++
    }

    readonly property Item targetItem: {
        targetRevision
        const item = tour && tour.isRunning ? targets[tour.target] : null
        return item && item.visible && item.width > 0 ? item : null
    }
    readonly property rect spot: {
        if (!targetItem)
            return Qt.rect(0, 0, -1, -1)
        const p = targetItem.mapToItem(overlay, 0, 0)
        return Qt.rect(p.x, p.y, targetItem.width, targetItem.height)
    }
    readonly property bool hasSpot: spot.width >= 0
    readonly property rect ring: hasSpot && tour ? tour.ringRect(spot) : Qt.rect(0, 0, 0, 0)

    // The whole overlay, with the ring as a rounded hole (radius 10).
    readonly property string backdropPath: {
        let path = "M0 0 H" + width + " V" + height + " H0 Z"
        if (!hasSpot)
            return path
        const r = Math.min(10, ring.width / 2, ring.height / 2)
        const x = ring.x, y = ring.y, w = ring.width, h = ring.height
        return path + " M" + (x + r) + " " + y + " H" + (x + w - r)
            + " A" + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r) + " V" + (y + h - r)
            + " A" + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h) + " H" + (x + r)
            + " A" + r + " " + r + " 0 0 1 " + x + " " + (y + h - r) + " V" + (y + r)
            + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }

    visible: tour && tour.isRunning
    // The focus on the card's main button, for a tour the user started.
    function takeFocus() {
        nextButton.forceActiveFocus(Qt.TabFocusReason)
    }
    // The tour ended with the focus on its card, which hides: the window
    // puts the focus somewhere again.
    signal finished()
    readonly property bool cardHasFocus: skipButton.activeFocus || previousButton.activeFocus || nextButton.activeFocus
    property bool hadFocus: false
    onCardHasFocusChanged: if (cardHasFocus) hadFocus = true
    onVisibleChanged: {
        if (!visible && hadFocus) {
            hadFocus = false
            finished()
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: Qt.rgba(0, 0, 0, 0.5)
            fillRule: ShapePath.OddEvenFill
            strokeWidth: -1
            PathSvg { path: overlay.backdropPath }
        }
    }
    Rectangle {
        visible: overlay.hasSpot
        x: overlay.ring.x; y: overlay.ring.y
        width: overlay.ring.width; height: overlay.ring.height
        radius: 10
        color: "transparent"
        border.width: 2.5
        border.color: AssetColors.named("AccentColor")
    }

    Rectangle {
        id: card
        objectName: "tourCard"
        readonly property point place: overlay.tour
            ? overlay.tour.cardPosition(overlay.spot, overlay.width, overlay.height, height)
            : Qt.point(0, 0)
        x: place.x
        y: place.y
        width: 340
        height: cardColumn.implicitHeight + 32
        Accessible.role: Accessible.Dialog
        Accessible.name: overlay.tour ? overlay.tour.title : ""
        radius: 12
        color: palette.window
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.15)
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

        ColumnLayout {
            id: cardColumn
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                SymbolImage {
                    symbol: overlay.tour ? overlay.tour.icon : ""
                    size: 16
                    color: palette.text
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: overlay.tour ? overlay.tour.title : ""
                    font.bold: true
                    wrapMode: Text.WordWrap
                }
                Label {
                    objectName: "tourCounter"
                    textFormat: Text.PlainText
                    text: overlay.tour ? overlay.tour.counterText : ""
                    font.pointSize: 8.5
                    color: AppTheme.secondaryText
                }
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: overlay.tour ? overlay.tour.text : ""
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    id: skipButton
                    objectName: "tourSkip"
                    text: qsTr("Skip")
                    onClicked: overlay.tour.skip()
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: previousButton
                    objectName: "tourPrevious"
                    visible: overlay.tour && overlay.tour.step > 0
                    text: qsTr("Previous")
                    onClicked: overlay.tour.previous()
                }
                Button {
                    id: nextButton
                    objectName: "tourNext"
                    text: overlay.tour && overlay.tour.isLast ? qsTr("Done") : qsTr("Next")
                    highlighted: true
                    onClicked: overlay.tour.next()
                }
            }
        }
    }
    Shortcut {
        objectName: "tourEscape"
        sequence: "Escape"
        enabled: overlay.visible
        onActivated: overlay.tour.skip()
    }
}
