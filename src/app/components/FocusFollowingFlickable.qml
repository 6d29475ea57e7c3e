import QtQuick

// A Flickable that keeps the item with the keyboard focus in sight: a field
// reached by Tab below the fold scrolls into view, so that what is typed is
// seen where it goes (and a click can reach the field it was typed in).
Flickable {
    id: flickable

    // The room kept between the focused item and the view's edge.
    property real focusMargin: 12
    readonly property Item focusedItem: Window.activeFocusItem

    onFocusedItemChanged: showFocusedItem()

    function holdsItem(item) {
        for (let ancestor = item ? item.parent : null; ancestor; ancestor = ancestor.parent) {
            if (ancestor === flickable.contentItem)
                return true
        }
        return false
    }

    // Scrolls as little as it takes to show the focused item whole.
    function showFocusedItem() {
        const item = focusedItem
        if (!holdsItem(item))
            return
        const top = item.mapToItem(contentItem, 0, 0).y - focusMargin
        const bottom = top + item.height + 2 * focusMargin
        const lowest = Math.max(0, contentHeight - height)
        if (top < contentY)
            contentY = Math.max(0, top)
        else if (bottom > contentY + height)
            contentY = Math.min(lowest, bottom - height)
    }
}
