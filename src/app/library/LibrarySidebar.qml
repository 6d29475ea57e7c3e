import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The library window's sidebar: the Library rows (All Recordings, Action
// Items, Contacts) with their badges and the groups with theirs. "All
// Recordings" and each group take dropped rows ("recording:<id>") and file
// them. "Action Items" shows the action-items panel in the list column,
// "Contacts" the contacts panel. A group's menu offers "Edit Schedule…" (Lectorix) and its
// deletion; "New …" asks for the new-group sheet, which the window shows.
// By keyboard each row is a stop of the Tab chain: Up and Down choose the row
// before or after, the Menu key and Shift+F10 open a group's menu, Delete
// asks to delete the group.
Rectangle {
    id: sidebar

    required property LibraryViewModel view

    signal newGroupRequested()
    signal scheduleRequested(string groupId)

    // Puts the keyboard's focus on the chosen row.
    function focusChosenRow() {
        const rows = entries.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].isSidebarRow && rows[i].selected) {
                rows[i].forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    color: Qt.darker(palette.window, AppTheme.isDark ? 0.9 : 1.02)

    Flickable {
        anchors.fill: parent
        contentHeight: entries.implicitHeight + 16
        clip: true

        ColumnLayout {
            id: entries
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
            spacing: 2

            SectionHeader { text: qsTr("Library") }
            SidebarRow {
                objectName: "allRecordingsRow"
                title: qsTr("All Recordings")
                symbol: "waveform"
                badge: sidebar.view.allCount
                selected: sidebar.view.filter === LibraryViewModel.All
                acceptsRecordings: true
                onClicked: sidebar.view.selectFilter(LibraryViewModel.All)
            }
            SidebarRow {
                objectName: "actionItemsRow"
                title: qsTr("Action Items")
                symbol: "checklist"
                badge: sidebar.view.actionItemsCount
                selected: sidebar.view.filter === LibraryViewModel.ActionItems
                onClicked: sidebar.view.selectFilter(LibraryViewModel.ActionItems)
            }
            SidebarRow {
                objectName: "contactsRow"
                title: qsTr("Contacts")
                symbol: "person.2"
                badge: -1
                // Nothing to show without an account.
                enabled: sidebar.view.session !== null
                selected: sidebar.view.filter === LibraryViewModel.Contacts
                onClicked: sidebar.view.selectFilter(LibraryViewModel.Contacts)
            }

            SectionHeader {
                Layout.topMargin: 12
                text: sidebar.view.groupsHeader
            }
            Repeater {
                model: sidebar.view.groupList
                delegate: SidebarRow {
                    id: groupRow
                    required groupId
                    required property string name
                    required property int count
                    objectName: "groupRow"
                    title: name
                    symbol: sidebar.view.groupSymbol
                    badge: count
                    acceptsRecordings: true
                    selected: sidebar.view.filter === LibraryViewModel.Group
                              && sidebar.view.filterGroupId === groupId
                    onClicked: sidebar.view.selectGroup(groupId)
                    onContextRequested: groupMenu.popup(groupRow, 0, groupRow.height)
                    Keys.onDeletePressed: sidebar.view.requestDeleteGroup(groupId)

                    Menu {
                        id: groupMenu
                        MenuItem {
                            objectName: "editScheduleItem"
                            text: qsTr("Edit Schedule…")
                            visible: sidebar.view.editsSchedules
                            height: visible ? implicitHeight : 0
                            onTriggered: sidebar.scheduleRequested(groupRow.groupId)
                        }
                        PlainMenuItem {
                            objectName: "deleteGroupItem"
                            text: qsTr("Delete %1…").arg(groupRow.name)
                            onTriggered: sidebar.view.requestDeleteGroup(groupRow.groupId)
                        }
                    }
                }
            }
            ItemDelegate {
                objectName: "newGroupButton"
                Layout.fillWidth: true
                enabled: sidebar.view.session !== null
                // Dimmed: the style's disabled text alone is hard to tell
                // from an enabled one.
                opacity: enabled ? 1 : 0.45
                text: sidebar.view.newGroupTitle
                icon.source: Icons.source("plus")
                icon.width: 14
                icon.height: 14
                font.pixelSize: 13
                background: null
                focusPolicy: Qt.StrongFocus
                onClicked: sidebar.newGroupRequested()
                FocusRing {}
            }
        }
    }

    component SectionHeader: Label {
        textFormat: Text.PlainText
        Layout.leftMargin: 8
        Layout.bottomMargin: 2
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: AppTheme.secondaryText
    }

    // One row: symbol, title and badge (none when `badge` is negative).
    component SidebarRow: Rectangle {
        id: entry

        property string title
        property string symbol
        property int badge: 0
        property bool selected: false
        property bool acceptsRecordings: false
        // The group the row files dropped rows under; empty for none.
        property string groupId
        signal clicked()
        signal contextRequested()

        readonly property bool isSidebarRow: true

        // The row `step` rows before or after this one takes the focus and is chosen.
        function moveBy(step) {
            let next = entry
            do {
                next = next.nextItemInFocusChain(step > 0)
            } while (next && next !== entry && next.isSidebarRow && !next.enabled)
            if (next && next.isSidebarRow && next !== entry) {
                next.forceActiveFocus(Qt.TabFocusReason)
                next.clicked()
            }
        }

        activeFocusOnTab: true
        Accessible.role: Accessible.ListItem
        Accessible.name: entry.badge >= 0 ? qsTr("%1, %2").arg(entry.title).arg(entry.badge) : entry.title
        Accessible.selectable: true
        Accessible.selected: entry.selected
        Accessible.onPressAction: entry.clicked()
        Keys.onSpacePressed: entry.clicked()
        Keys.onReturnPressed: entry.clicked()
        Keys.onEnterPressed: entry.clicked()
        Keys.onUpPressed: entry.moveBy(-1)
        Keys.onDownPressed: entry.moveBy(1)
        Keys.onMenuPressed: entry.contextRequested()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier) {
                entry.contextRequested()
                event.accepted = true
            }
        }

        FocusRing {
            shown: entry.activeFocus
        }

        Layout.fillWidth: true
        implicitHeight: 30
        radius: 6
        opacity: enabled ? 1 : 0.45
        color: selected ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.22)
                        : drop.containsDrag ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.12)
                                            : "transparent"

        RowLayout {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            spacing: 8
            IconImage {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                sourceSize: Qt.size(16, 16)
                source: Icons.source(entry.symbol)
                color: AssetColors.named("AccentColor")
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: entry.title
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            Label {
                objectName: "badge"
                visible: entry.badge >= 0
                textFormat: Text.PlainText
                text: entry.badge
                font.pixelSize: 11
                color: AppTheme.secondaryText
            }
        }

        TapHandler {
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onTapped: (eventPoint, button) => button === Qt.RightButton ? entry.contextRequested() : entry.clicked()
        }

        DropArea {
            id: drop
            anchors.fill: parent
            enabled: entry.acceptsRecordings
            keys: ["text/plain"]
            onDropped: (event) => {
                event.accepted = sidebar.view.dropRecordings([event.text], entry.groupId)
            }
        }
    }
}
