import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The library window: the sidebar, the recordings list with its search
// field and toolbar, the detail column, and the recorder bar under them.
// Files dropped anywhere on it are imported; the confirmations and the
// failure alert sit over it. All state lives in LibraryViewModel.
Rectangle {
    id: library

    property alias view: view
    // The signed-in account's session, handed down by the root view.
    property alias session: view.session

    implicitWidth: 1280
    implicitHeight: 820
    color: AssetColors.named("BrandCanvas")

    LibraryViewModel {
        id: view
        services: Services
    }

    RecorderBarModel {
        id: recorder
        services: Services
    }

    ShareWithMenuModel {
        id: shareWithState
        objectName: "shareWithState"
        library: view
    }

    Component.onCompleted: {
        view.appear()
        focusList()
    }

    // Where the keyboard's focus goes when the library first shows or what
    // held it is gone (a deleted recording's window): the list, else the
    // sidebar's chosen row.
    function focusList() {
        if (list.visible)
            list.forceActiveFocus(Qt.TabFocusReason)
        else
            sidebar.focusChosenRow()
    }
    // The focus rests on nothing shown: it goes to the list or the sidebar.
    function placeLostFocus() {
        const focused = library.Window.activeFocusItem
        if (!focused || !focused.visible)
            focusList()
    }
    // Return on a row: into the recording's window.
    function focusDetail() {
        const window = recordingWindowLoader.item
        if (window)
            window.focusContent()
    }
    // F2 on a row: the recording's window renames it.
    function renameSelection() {
        const window = recordingWindowLoader.item
        if (window && window.view.canRename)
            window.view.beginRename()
    }

    Connections {
        target: view
        function onFocusSearchRequested() {
            searchField.forceActiveFocus()
            searchField.selectAll()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "storeNotice"
            Layout.fillWidth: true
            visible: text !== ""
            padding: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: view.storeNotice
            color: AppTheme.secondaryText
        }

        Button {
            objectName: "signInAgainButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 6
            visible: view.canSignInAgain
            text: qsTr("Sign In Again")
            onClicked: view.signOut()
        }

        // A line for each document import under way, with its Cancel, in the
        // order they began. While the pointer is over them, a line that ends
        // stays blank in its place: the Cancel under the pointer stays its own.
        ColumnLayout {
            Layout.fillWidth: true
            // A layout in a layout fills the height by default: these lines
            // take only their own.
            Layout.fillHeight: false
            spacing: 0

            HoverHandler {
                onHoveredChanged: view.importProgress.holdingPlaces = hovered
            }

            Repeater {
                objectName: "importProgress"
                model: view.importProgress
                delegate: RowLayout {
                    id: importRow
                    required property string importId
                    required property string line
                    Layout.fillWidth: true
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    spacing: 8
                    Label {
                        objectName: "importProgressLine"
                        Layout.fillWidth: true
                        topPadding: 4
                        bottomPadding: 4
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: importRow.line
                        color: AppTheme.secondaryText
                    }
                    Button {
                        objectName: "cancelImportButton"
                        // A blank line (an ended import held in place) keeps its height.
                        opacity: importRow.line.length > 0 ? 1 : 0
                        enabled: importRow.line.length > 0
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        flat: true
                        text: qsTr("Cancel")
                        Accessible.name: qsTr("Cancel: %1").arg(importRow.line)
                        onClicked: view.importProgress.cancel(importRow.importId)
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
            }
        }

        SplitView {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LibrarySidebar {
                id: sidebar
                objectName: "librarySidebar"
                view: view
                onNewGroupRequested: newGroupSheet.presented = true
                onScheduleRequested: groupId => {
                    scheduleSheet.groupId = groupId
                    scheduleSheet.presented = true
                }
                SplitView.minimumWidth: 180
                SplitView.preferredWidth: 210
                SplitView.maximumWidth: 260
            }

            // The content column: toolbar, titles, then the list or its empty state.
            Rectangle {
                objectName: "contentColumn"
                SplitView.minimumWidth: 300
                SplitView.preferredWidth: 360
                SplitView.maximumWidth: 480
                color: AssetColors.named("BrandSurface")

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 10
                        spacing: 6
                        // The contacts panel has a toolbar of its own and nothing to search.
                        visible: !contactsPanel.visible
                        TextField {
                            id: searchField
                            objectName: "searchField"
                            Accessible.name: placeholderText
                            Layout.fillWidth: true
                            placeholderText: view.filter === LibraryViewModel.ActionItems ? qsTr("Search action items")
                                                                                        : qsTr("Search recordings")
                            text: view.searchText
                            onTextEdited: view.searchText = text
                            Keys.onEscapePressed: view.searchText = ""
                        }
                        ToolButton {
                            objectName: "importButton"
                            icon.source: Icons.source("square.and.arrow.down")
                            display: AbstractButton.IconOnly
                            text: qsTr("Import")
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: qsTr("Import audio, video, PDF or text files (Ctrl+Shift+I)")
                            onClicked: view.isImporting = true
                        }
                        ToolButton {
                            objectName: "refreshButton"
                            icon.source: Icons.source("arrow.clockwise")
                            display: AbstractButton.IconOnly
                            text: qsTr("Refresh")
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: qsTr("Refresh (Ctrl+R)")
                            onClicked: view.refreshLibrary()
                        }
                        ToolButton {
                            objectName: "sortButton"
                            visible: actionItemsPanel.visible
                            icon.source: Icons.source("arrow.up.arrow.down")
                            display: AbstractButton.IconOnly
                            text: qsTr("Sort")
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            ToolTip.text: qsTr("Sort")
                            onClicked: actionItemsPanel.sortMenu.popup(this, 0, height)
                        }
                    }

                    Label {
                        objectName: "contentTitle"
                        Layout.leftMargin: 14
                        // Under the search row, or at the top without it.
                        Layout.topMargin: contactsPanel.visible ? 12 : 0
                        textFormat: Text.PlainText
                        text: view.contentTitle
                        font.pixelSize: 17
                        font.bold: true
                    }
                    Label {
                        objectName: "contentSubtitle"
                        Layout.leftMargin: 14
                        Layout.bottomMargin: 6
                        textFormat: Text.PlainText
                        text: view.contentSubtitle
                        font.pixelSize: 11
                        color: AppTheme.secondaryText
                    }

                    ListView {
                        id: list
                        objectName: "recordingList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: view.showsList && !view.isListEmpty
                        clip: true
                        model: view.list
                        // The selection is the view model's: rows leaving the
                        // list move the list's current index, never the selection.
                        currentIndex: view.selectedRow
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        // A stop of the Tab chain: the desktop's list keys
                        // act on the selected row.
                        activeFocusOnTab: true
                        // Emptied (its last recording deleted), it hides with
                        // the focus: the sidebar takes it.
                        onVisibleChanged: if (!visible) Qt.callLater(library.placeLostFocus)
                        Accessible.role: Accessible.List
                        Accessible.name: view.contentTitle
                        Keys.onPressed: event => listKeys.handle(event)
                        ListKeys {
                            id: listKeys
                            listView: list
                            count: list.count
                            currentIndex: view.selectedRow
                            hasCurrentRow: list.currentItem !== null && list.currentItem.highlighted
                            renames: true
                            onRowChosen: index => view.selectRow(index)
                            onActivated: library.focusDetail()
                            onMenuRequested: list.currentItem.openMenu(list.currentItem.width / 3,
                                                                       list.currentItem.height / 2)
                            onDeleteRequested: view.requestDeleteSelection()
                            onRenameRequested: library.renameSelection()
                        }

                        delegate: LibraryListRow {}
                    }

                    Placeholder {
                        objectName: "emptyState"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: view.showsList && view.isListEmpty && !view.showsProgress
                        title: view.emptyTitle
                        symbol: view.emptySymbol
                        description: view.emptyDescription
                    }
                    BusyIndicator {
                        Layout.alignment: Qt.AlignCenter
                        Layout.fillHeight: true
                        visible: view.showsList && view.showsProgress
                        running: visible
                    }

                    ActionItemsPanel {
                        id: actionItemsPanel
                        objectName: "actionItemsPanel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // (`library.view`: the panel has a `view` of its own.)
                        visible: library.view.filter === LibraryViewModel.ActionItems
                        session: library.view.session
                        searchText: library.view.searchText
                    }

                    ContactsPanel {
                        id: contactsPanel
                        objectName: "contactsPanel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: library.view.filter === LibraryViewModel.Contacts
                        session: library.view.session
                    }
                }

                // The focused list with no row selected (its selected row
                // deleted) shows the focus round the whole list: the keys
                // still reach it, and Down selects the first row.
                FocusRing {
                    objectName: "listFocusRing"
                    anchors.fill: undefined
                    x: list.x + 4
                    y: list.y
                    width: list.width - 8
                    height: list.height
                    shown: list.activeFocus && !listKeys.hasCurrentRow
                }
            }

            // The detail column: the selected item's recording window, else
            // what the column is for.
            Item {
                objectName: "detailColumn"
                SplitView.fillWidth: true

                Placeholder {
                    objectName: "detailPlaceholder"
                    anchors.fill: parent
                    visible: !view.hasSelectedItem
                    title: view.detailTitle
                    symbol: view.detailSymbol
                    description: view.detailDescription
                }

                // One window follows the selection; a new id starts it afresh.
                Loader {
                    id: recordingWindowLoader
                    objectName: "recordingWindowLoader"
                    anchors.fill: parent
                    active: view.hasSelectedItem
                    // (`library.view`: the window has a `view` of its own.)
                    sourceComponent: RecordingDetailView {
                        objectName: "recordingWindow"
                        manager: library.view.manager
                        session: library.view.session
                        sourceId: library.view.selection
                        onDeleteRequested: library.view.requestDelete(sourceId)
                        onAssignRequested: groupId => library.view.dropRecordings([library.view.dragText(sourceId)],
                                                                                  groupId)
                        onRefreshRequested: library.view.refreshLibrary()
                    }
                }
            }
        }

        RecorderBar {
            objectName: "recorderBar"
            Layout.fillWidth: true
            recorder: recorder
        }
    }

    DropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => view.isDropTargeted = drag.hasUrls
        onExited: view.isDropTargeted = false
        onDropped: (drop) => { drop.accepted = view.dropFiles(drop.urls) }
    }

    DropOverlay {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: view.isDropTargeted
    }

    ImportDialog {
        objectName: "importDialog"
        visible: view.isImporting
        onClosed: view.isImporting = false
        onFilesChosen: urls => view.importFiles(urls)
    }

    NewGroupSheet {
        id: newGroupSheet
        objectName: "newGroupSheet"
        session: view.session
    }

    ScheduleSheet {
        id: scheduleSheet
        objectName: "scheduleSheet"
        session: view.session
    }

    Alert {
        objectName: "deleteRecordingAlert"
        title: qsTr("Delete this recording?")
        // What deleting does: the item leaves the account's library, the
        // audio goes from this computer and the sync folder, but a copy
        // another computer already took from that folder stays there, and
        // so do the action items made from it.
        message: qsTr("The recording, its transcript and its analyses will leave your library on every computer you sign in to. Its audio is deleted from this computer and from your sync folder; another computer that already copied it keeps its copy. Its action items stay in your tasks.")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Delete")
        presented: view.hasPendingDelete
        onActionTriggered: {
            view.confirmDelete()
            library.focusList()
        }
        onDismissed: view.cancelDelete()
    }

    Alert {
        objectName: "deleteGroupAlert"
        title: view.groupDeleteTitle
        message: qsTr("Recordings are kept; they just leave the group.")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Delete")
        presented: view.hasGroupToDelete
        onActionTriggered: view.confirmDeleteGroup()
        onDismissed: view.cancelDeleteGroup()
    }

    Alert {
        objectName: "failureAlert"
        title: view.failureTitle
        message: view.failureMessage
        presented: view.failureTitle !== ""
        onDismissed: view.dismissFailure()
    }

    Alert {
        objectName: "shareFailureAlert"
        title: qsTr("Sharing failed")
        message: shareWithState.failureMessage
        presented: shareWithState.failureMessage !== ""
        onDismissed: shareWithState.dismissFailure()
    }

    // A list row: the recording row drawn from the list's roles, selectable,
    // draggable onto the sidebar as "recording:<id>", with its menu.
    component LibraryListRow: ItemDelegate {
        id: entry

        required property int index
        required property string recordingId
        required property string title
        required property string durationText
        required property string summary
        required property string dateText
        required property bool isLocal
        required property bool isDocument
        required property string groupName
        required property string groupSymbol

        width: ListView.view.width
        implicitHeight: row.implicitHeight + 12
        highlighted: view.selection === recordingId
        Accessible.role: Accessible.ListItem
        Accessible.name: [entry.title, entry.durationText, entry.dateText, entry.groupName].filter(part => part !== "")
                                                                                          .join(", ")
        Accessible.description: entry.summary
        Accessible.selectable: true
        Accessible.selected: entry.highlighted
        background: Rectangle {
            anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
            radius: 6
            color: entry.highlighted ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.22)
                                     : entry.hovered ? Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.05)
                                                     : "transparent"
        }
        Component.onCompleted: view.list.fetchSummary(index)

        leftPadding: 14
        rightPadding: 14
        contentItem: RecordingRow {
            id: row
            title: entry.title
            durationText: entry.durationText
            summary: entry.summary
            dateText: entry.dateText
            isLocal: entry.isLocal
            isDocument: entry.isDocument
            groupName: entry.groupName
            groupSymbol: entry.groupSymbol
        }

        onClicked: {
            view.selection = recordingId
            list.forceActiveFocus()
        }

        // The row's menu: at the pointer when right-clicked, in the row by
        // the Menu key and Shift+F10 on the selected row.
        function openMenu(x, y) {
            rowMenu.transcript = view.transcriptOf(entry.recordingId)
            shareWithState.refreshContacts()
            rowMenu.updateShareMenu()
            if (x === undefined)
                rowMenu.popup()
            else
                rowMenu.popup(entry, x, y)
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: entry.openMenu()
        }

        // The selected row of the focused list shows the keyboard's focus.
        FocusRing {
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            shown: entry.highlighted && entry.ListView.view.activeFocus
        }

        DragHandler {
            id: dragHandler
            target: null
        }
        Drag.active: dragHandler.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.MoveAction
        Drag.mimeData: ({ "text/plain": view.dragText(recordingId) })

        Menu {
            id: rowMenu
            // The item's transcript when the menu opened.
            property string transcript
            onClosed: listKeys.menuClosed()
            MenuItem {
                objectName: "copyTranscriptItem"
                text: qsTr("Copy Transcript")
                visible: rowMenu.transcript.length > 0
                height: visible ? implicitHeight : 0
                onTriggered: view.copyTranscript(rowMenu.transcript)
            }
            Menu {
                objectName: "moveToMenu"
                title: qsTr("Move to %1").arg(view.groupsHeader.slice(0, -1))
                MenuItem {
                    objectName: "moveToNoneItem"
                    text: qsTr("None")
                    onTriggered: view.dropRecordings([view.dragText(entry.recordingId)], "")
                }
                Repeater {
                    model: view.groups
                    delegate: PlainMenuItem {
                        required property var modelData
                        objectName: "moveToGroupItem"
                        text: modelData.name
                        onTriggered: view.dropRecordings([view.dragText(entry.recordingId)], modelData.id)
                    }
                }
            }
            MenuSeparator {}
            MenuItem {
                objectName: "deleteRowItem"
                text: qsTr("Delete…")
                onTriggered: view.requestDelete(entry.recordingId)
            }

            // "Share with…" follows "Move to" for an item with a chat room.
            function updateShareMenu() {
                const index = 2
                const shown = rowMenu.menuAt(index) === shareWithMenu
                const wanted = shareWithState.canShare(entry.recordingId)
                if (wanted && !shown)
                    rowMenu.insertMenu(index, shareWithMenu)
                else if (!wanted && shown)
                    rowMenu.takeMenu(index)
            }
        }
        ShareWithMenu {
            id: shareWithMenu
            objectName: "shareWithMenu"
            shareState: shareWithState
            recordingId: entry.recordingId
        }
    }

    // A column's placeholder: a large symbol, a title and a description.
    component Placeholder: Item {
        property string title
        property string symbol
        property string description

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 360)
            spacing: 8
            IconImage {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                sourceSize: Qt.size(44, 44)
                source: Icons.source(parent.parent.symbol)
                color: AppTheme.tertiaryText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: parent.parent.title
                font.pixelSize: 17
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: parent.parent.description
                font.pixelSize: 12
                color: AppTheme.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
}
