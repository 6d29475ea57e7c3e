import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The player bar of the recording window: skip back, play/pause, skip
// forward, the elapsed time, the scrubber, the total time and the menu of
// playback rates. Space plays and pauses anywhere in the window except where
// the focused control takes it: a text field types it, a button is pressed by
// it. Focused, the scrubber's Left and Right go back and forward 15 seconds,
// Home and End to the start and the end.
Item {
    id: bar

    // The window's AudioPlayer, which the bar shows and drives.
    property alias player: playbackState.player
    // The bar's own state and its actions.
    property alias playback: playbackState

    readonly property color tint: AssetColors.named("AccentColor")
    readonly property real captionSize: Math.max(Qt.application.font.pointSize - 1.5, 7)

    implicitWidth: 720
    implicitHeight: row.implicitHeight + 16

    PlayerBarModel {
        id: playbackState
    }

    // The platform's bar material.
    Rectangle {
        anchors.fill: parent
        color: Qt.darker(palette.window, 1.03)
    }

    RowLayout {
        id: row
        anchors { fill: parent; leftMargin: 28; rightMargin: 28; topMargin: 8; bottomMargin: 8 }
        spacing: 14

        SymbolButton {
            objectName: "backButton"
            symbol: "gobackward.15"
            toolTip: qsTr("Back 15 seconds")
            onClicked: bar.playback.skipBack()
        }
        SymbolButton {
            objectName: "playPauseButton"
            symbol: bar.playback.playPauseSymbol
            symbolSize: 30
            toolTip: bar.playback.isPlaying ? qsTr("Pause (Space)") : qsTr("Play (Space)")
            onClicked: bar.playback.togglePlayPause()
        }
        SymbolButton {
            objectName: "forwardButton"
            symbol: "goforward.15"
            toolTip: qsTr("Forward 15 seconds")
            onClicked: bar.playback.skipForward()
        }
        TimeLabel {
            objectName: "elapsedLabel"
            text: bar.playback.elapsedText
            horizontalAlignment: Text.AlignRight
        }
        Slider {
            id: scrubber
            objectName: "scrubber"
            Layout.fillWidth: true
            from: 0
            to: bar.playback.scrubberMaximum
            // Reading `to` here re-applies the position when the duration
            // arrives after it (the slider clamps a value beyond `to`).
            value: Math.min(bar.playback.shownPosition, to)
            palette.highlight: bar.tint
            Accessible.name: qsTr("Playback position")
            Keys.onLeftPressed: bar.playback.skipBack()
            Keys.onRightPressed: bar.playback.skipForward()
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Home && event.key !== Qt.Key_End)
                    return
                bar.playback.beginScrub()
                bar.playback.scrub(event.key === Qt.Key_Home ? 0 : to)
                bar.playback.endScrub()
                event.accepted = true
            }
            FocusRing {}
            onPressedChanged: pressed ? bar.playback.beginScrub() : bar.playback.endScrub()
            onMoved: bar.playback.scrub(value)
        }
        TimeLabel {
            objectName: "totalLabel"
            text: bar.playback.totalText
            horizontalAlignment: Text.AlignLeft
            color: palette.placeholderText
        }
        ToolButton {
            id: rateButton
            objectName: "rateButton"
            text: bar.playback.rateLabel
            font.pointSize: bar.captionSize
            palette.buttonText: bar.tint
            Accessible.name: qsTr("Playback rate %1").arg(text)
            onClicked: rateMenu.open()
            FocusRing {}

            // Opens upwards: the bar lies along the bottom of the window.
            Menu {
                id: rateMenu
                objectName: "rateMenu"
                y: -implicitHeight

                Instantiator {
                    model: bar.playback.rateTitles
                    delegate: MenuItem {
                        required property int index
                        required property string modelData
                        text: modelData
                        onTriggered: bar.playback.chooseRate(index)
                    }
                    onObjectAdded: (index, item) => rateMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => rateMenu.removeItem(item)
                }
            }
        }
    }

    // A focused text field takes the space itself (it overrides shortcuts
    // for the keys it types), and so does a focused button, which Space
    // presses: the shortcut steps aside for it (every button, a menu's rows
    // included, has `autoExclusive`), and for a list whose rows Space acts
    // on (`takesSpace`, the Tasks tab's), whose current row holds the focus.
    // Space plays and pauses everywhere else.
    readonly property Item focusedItem: Window.activeFocusItem
    readonly property bool focusTakesSpace: focusedItem !== null
                                            && ("autoExclusive" in focusedItem || inListTakingSpace(focusedItem))
    function inListTakingSpace(item) {
        for (let holder = item; holder; holder = holder.parent) {
            if ("takesSpace" in holder)
                return true
        }
        return false
    }
    Shortcut {
        sequence: "Space"
        context: Qt.WindowShortcut
        enabled: !bar.focusTakesSpace
        onActivated: bar.playback.togglePlayPause()
    }

    // A borderless button showing only its symbol, in the tint colour; its
    // tooltip is its name for a screen reader.
    component SymbolButton: ToolButton {
        property string symbol
        property int symbolSize: 24
        property string toolTip

        display: AbstractButton.IconOnly
        Accessible.name: toolTip
        icon.source: Icons.source(symbol)
        icon.color: bar.tint
        icon.width: symbolSize
        icon.height: symbolSize
        padding: 4
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: toolTip

        FocusRing {}
    }

    // Elapsed and total time: caption size, digits of one width.
    component TimeLabel: Label {
        Layout.preferredWidth: 52
        font.pointSize: bar.captionSize
        font.family: "monospace"
    }
}
