import QtQuick

// One action button of a swipe row (LazySwipeAction): its symbol, the tint
// behind it (also shown behind the row while the row is pushed open), and
// what a press does. An action that is not enabled is left out of the row.
QtObject {
    property color tint: "gray"
    // A symbol name (Icons).
    property string icon
    // Only the size counts: symbols are pictures.
    property font iconFont: Qt.font({ pixelSize: 18 })
    property color iconTint: "white"
    property bool isEnabled: true

    // The button was pressed.
    signal action()
}
