import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Quorvel

// A row that reveals action buttons when it is scrolled sideways: the
// content slides away and the buttons of the enabled actions come in from
// the trailing edge, or from the leading edge when `edge` says so. Pressing
// a button closes the row, runs its action and refuses clicks for a moment.
// A new row is revealed from the top down.
Item {
    id: row

    enum Edge { Leading, Trailing }

    // The row's content, laid out as wide as the row.
    default property alias content: contentArea.data
    property real cornerRadius: 0
    property int edge: LazySwipeAction.Trailing
    // Kept for callers; no behaviour depends on it.
    property bool allowsFullSwipe: false
    property real buttonWidth: 70
    property list<SwipeAction> actions
    // The scroll identity of the row content.
    readonly property string viewID: "CONTENTVIEW"
    // The row's state (tests reach it here).
    readonly property alias view: swipeState
    readonly property bool isEnabled: swipeState.isEnabled
    // The content's left edge in the scroll view: 0 at rest, negative while
    // the row is pushed open.
    readonly property real scrollOffset: stack.x - scrollView.contentX

    readonly property var filteredActions: {
        const enabled = []
        for (let i = 0; i < actions.length; ++i) {
            if (actions[i].isEnabled)
                enabled.push(actions[i])
        }
        return enabled
    }
    readonly property bool isLeading: edge === LazySwipeAction.Leading
    readonly property real openOffset: filteredActions.length * buttonWidth
    // The tints and the buttons show only while the row is off its rest.
    readonly property real revealOpacity: scrollOffset === 0 ? 0 : 1
    // How much of the row the insertion still hides, from 1 down to 0.
    property real hiddenFraction: 1

    implicitWidth: 320
    implicitHeight: Math.max(contentArea.childrenRect.height, 44)
    enabled: swipeState.isEnabled

    LazySwipeActionModel {
        id: swipeState
    }

    // Runs one button's action: the row closes first and takes no clicks
    // until the pause is over.
    function press(swipeAction) {
        swipeState.pauseClicks()
        scrollTo(0)
        swipeAction.action()
    }

    function scrollTo(contentX) {
        scrolling.stop()
        scrolling.to = contentX
        scrolling.start()
    }

    // The scroll view snaps to whole items: the content or the buttons.
    function snap() {
        const x = scrollView.contentX
        if (x !== 0 && x !== row.openOffset)
            scrollTo(x < row.openOffset / 2 ? 0 : row.openOffset)
    }

    // Close to a spring of 0.5 s, damped 0.85: it barely overshoots.
    NumberAnimation {
        id: scrolling
        target: scrollView
        property: "contentX"
        duration: 500
        easing.type: Easing.OutCubic
    }

    NumberAnimation on hiddenFraction {
        id: customTransition
        from: 1
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
    }

    // The insertion mask: as wide as the row and as tall as its content,
    // moved up by the part still hidden.
    Item {
        id: mask
        width: row.width
        height: row.height
        y: -row.hiddenFraction * row.height
        clip: true

        Item {
            id: clipped
            y: -mask.y
            width: row.width
            height: row.height
            layer.enabled: row.cornerRadius > 0
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: clipped.width
                    height: clipped.height
                    radius: row.cornerRadius
                }
            }

            // Behind the scroll view: the last action's tint.
            Rectangle {
                objectName: "trailingTint"
                anchors.fill: parent
                visible: row.filteredActions.length > 0
                color: visible ? row.filteredActions[row.filteredActions.length - 1].tint : "transparent"
                opacity: row.revealOpacity
            }

            Flickable {
                id: scrollView
                objectName: "swipeScrollView"
                anchors.fill: parent
                clip: true
                // The leading edge is the trailing one turned around; the
                // content and the buttons turn back to read upright.
                rotation: row.isLeading ? 180 : 0
                flickableDirection: Flickable.HorizontalFlick
                interactive: row.filteredActions.length > 0
                contentWidth: stack.width
                contentHeight: height
                onMovementEnded: row.snap()

                Row {
                    id: stack
                    // Dragged past its rest, the row stays at rest.
                    x: Math.min(0, scrollView.contentX)
                    height: scrollView.height

                    Item {
                        id: rowContent
                        objectName: "rowContent"
                        width: scrollView.width
                        height: stack.height
                        rotation: row.isLeading ? 180 : 0

                        Rectangle {
                            objectName: "leadingTint"
                            anchors.fill: parent
                            visible: row.filteredActions.length > 0
                            color: visible ? row.filteredActions[0].tint : "transparent"
                            opacity: row.revealOpacity
                        }
                        Rectangle {
                            anchors.fill: parent
                            color: AppTheme.isDark ? "black" : "white"
                        }
                        Item {
                            id: contentArea
                            anchors.fill: parent
                        }
                    }

                    Item {
                        id: buttonsArea
                        objectName: "buttonsArea"
                        width: row.openOffset
                        height: stack.height
                        opacity: row.revealOpacity

                        Row {
                            anchors.right: row.isLeading ? undefined : parent.right
                            anchors.left: row.isLeading ? parent.left : undefined
                            height: parent.height

                            Repeater {
                                model: row.filteredActions

                                AbstractButton {
                                    id: button
                                    required property var modelData

                                    objectName: "swipeActionButton_" + modelData.icon
                                    width: row.buttonWidth
                                    height: buttonsArea.height
                                    rotation: row.isLeading ? 180 : 0
                                    focusPolicy: Qt.NoFocus
                                    background: Rectangle {
                                        color: button.modelData.tint
                                    }
                                    contentItem: Item {
                                        SymbolImage {
                                            anchors.centerIn: parent
                                            symbol: button.modelData.icon
                                            size: button.modelData.iconFont.pixelSize > 0
                                                  ? button.modelData.iconFont.pixelSize
                                                  : Math.round(button.modelData.iconFont.pointSize * 4 / 3)
                                            color: button.modelData.iconTint
                                        }
                                    }
                                    onClicked: row.press(modelData)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
