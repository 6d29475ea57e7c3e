import QtQuick

// The desktop's keys of a list worked through row by row, handed on by the
// list that has the keyboard's focus (`Keys.onPressed: event =>
// listKeys.handle(event)`): Up, Down, Home and End choose the row before,
// after, the first, the last; on the current row Return and Enter open it
// or act on it (Space too where the list says so, as on a checklist), the
// Menu key and Shift+F10 open its menu, Delete asks to delete it, F2
// renames it where the list renames. One place for these keys, so that
// every list of the application answers them alike.
QtObject {
    // The list that hands its keys on.
    property Item listView
    // The list's row count and its current row (-1: none).
    property int count
    property int currentIndex: -1
    // Whether a row is current for the keys that act on one.
    property bool hasCurrentRow: currentIndex >= 0 && currentIndex < count
    // Space acts on the current row as Return does.
    property bool spaceActivates: false
    // F2 renames the current row.
    property bool renames: false

    signal rowChosen(int index)
    signal activated()
    signal menuRequested()
    signal deleteRequested()
    signal renameRequested()

    // Takes the key of `event` when it is one of the list's.
    function handle(event) {
        event.accepted = press(event.key, event.modifiers)
    }

    // Answers `key`; false for a key that is not the list's.
    function press(key, modifiers) {
        if (key === Qt.Key_Up || key === Qt.Key_Down || key === Qt.Key_Home || key === Qt.Key_End) {
            if (count > 0)
                rowChosen(rowAfter(key))
            return true
        }
        if (!hasCurrentRow)
            return false
        if (key === Qt.Key_Return || key === Qt.Key_Enter || (key === Qt.Key_Space && spaceActivates))
            activated()
        else if (key === Qt.Key_Menu || (key === Qt.Key_F10 && (modifiers & Qt.ShiftModifier)))
            menuRequested()
        else if (key === Qt.Key_Delete)
            deleteRequested()
        else if (key === Qt.Key_F2 && renames)
            renameRequested()
        else
            return false
        return true
    }

    // A row's menu closed: the focus, left on the window, comes back to the
    // list, unless what the menu chose took it (an alert asking to delete).
    function menuClosed() {
        Qt.callLater(regainFocus)
    }
    function regainFocus() {
        if (!listView || !listView.visible)
            return
        const focused = listView.Window.activeFocusItem
        if (!focused || !focused.visible || !focused.activeFocusOnTab)
            listView.forceActiveFocus()
    }

    // The row that `key` moves to from the current one.
    function rowAfter(key) {
        const last = count - 1
        switch (key) {
        case Qt.Key_Home: return 0
        case Qt.Key_End: return last
        case Qt.Key_Up: return Math.min(Math.max(currentIndex - 1, 0), last)
        }
        return Math.min(Math.max(currentIndex + 1, 0), last)
    }
}
