import QtQuick

// The list keys of a list whose rows are worked through where they stand,
// with no selection of its own (a checklist): the keys move the list's
// current row, and act on it through the row's own functions `activate()`,
// `openMenu()` and `askToDelete()`. Return and Space act, as on a checklist.
ListKeys {
    count: listView.count
    currentIndex: listView.currentIndex
    spaceActivates: true
    onRowChosen: index => {
        listView.currentIndex = index
        listView.positionViewAtIndex(index, ListView.Contain)
    }
    onActivated: listView.currentItem.activate()
    onMenuRequested: listView.currentItem.openMenu()
    onDeleteRequested: listView.currentItem.askToDelete()
}
