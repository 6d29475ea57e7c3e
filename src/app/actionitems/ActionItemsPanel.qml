import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The action-items panel of the library window's list column: the status
// segments, then the items of every recording in sections, or the empty
// state. Rows tick items off and delete them (their context menu); the
// window's toolbar opens `sortMenu`. By keyboard the list is one stop of the
// Tab chain worked by the list keys (CurrentRowKeys): Return or Space ticks
// the current row off, the Menu key and Shift+F10 open its menu, Delete asks
// to delete it. All state lives in ActionItemsPanelModel.
Item {
    id: panel

    // The signed-in account's session.
    property alias session: panelState.session
    // The library window's search text.
    property alias searchText: panelState.searchText
    property alias view: panelState
    property alias sortMenu: sortMenu

    ActionItemsPanelModel {
        id: panelState
    }

    Component.onCompleted: if (visible) panelState.appear()
    onVisibleChanged: if (visible) panelState.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SegmentedControl {
            objectName: "statusFilter"
            Layout.fillWidth: true
            Layout.margins: 12
            titles: panelState.filterTitles
            currentIndex: panelState.filter
            onPicked: index => panelState.filter = index
        }

        ContentUnavailable {
            objectName: "actionItemsEmptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panelState.isEmpty
            title: panelState.emptyStateTitle
            symbol: "checklist"
            description: panelState.emptyStateMessage
        }

        ListView {
            id: itemList
            objectName: "actionItemList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !panelState.isEmpty
            clip: true
            model: panelState.rows
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: 12
            ScrollBar.vertical: ScrollBar {}
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Action Items")
            Keys.onPressed: event => itemKeys.handle(event)
            CurrentRowKeys {
                id: itemKeys
                listView: itemList
            }
            section.property: "section"
            section.delegate: Label {
                required property string section
                width: ListView.view.width
                leftPadding: 14
                topPadding: 12
                bottomPadding: 4
                textFormat: Text.PlainText
                text: section
                elide: Text.ElideRight
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: AppTheme.secondaryText
            }
            delegate: ItemRow {}
        }
    }

    Menu {
        id: sortMenu
        objectName: "sortMenu"
        title: qsTr("Sort")
        Repeater {
            model: panelState.sortOptions
            delegate: MenuItem {
                required property var modelData
                required property int index
                text: modelData.title
                icon.source: Icons.source(modelData.symbol)
                checkable: true
                checked: panelState.sortOption === index
                onTriggered: panelState.sortOption = index
            }
        }
    }

    ActionItemDeleteAlert {
        id: deleteAlert
        objectName: "deleteActionItemAlert"
        onConfirmed: itemId => panelState.remove(itemId)
        onDismissed: itemList.forceActiveFocus()
    }

    // One item: its completion button, its text and a line of what is known
    // about it (assignee, due date, priority), with the row's menu. The
    // current row of the focused list shows the keyboard's focus; a screen
    // reader hears the row as a list item named by its text and what is
    // known about it, checked when done.
    component ItemRow: Item {
        id: row

        required property string itemId
        required property string text
        required property bool isCompleted
        required property string assignee
        required property string dueText
        required property string priorityText

        required property int index

        width: ListView.view.width
        implicitHeight: content.implicitHeight + 4 + 12
        Accessible.role: Accessible.ListItem
        Accessible.name: [row.text, row.assignee, row.dueText, row.priorityText].filter(part => part !== "").join(", ")
        Accessible.checkable: true
        Accessible.checked: row.isCompleted
        Accessible.selectable: true
        Accessible.selected: row.ListView.isCurrentItem

        // What the list keys do on the current row.
        function activate() {
            panelState.toggle(row.itemId)
        }
        function openMenu() {
            rowMenu.popup(row, row.width / 3, row.height / 2)
        }
        function askToDelete() {
            deleteAlert.ask(row.itemId, row.text)
        }

        Rectangle {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8; topMargin: 2; bottomMargin: 2 }
            radius: 6
            color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, AppTheme.isDark ? 0.06 : 0.035)
        }

        RowLayout {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top }
            anchors { leftMargin: 12; rightMargin: 16; topMargin: 8 }
            spacing: 10

            SymbolButton {
                objectName: "completionButton"
                Layout.alignment: Qt.AlignTop
                symbol: row.isCompleted ? "checkmark.circle.fill" : "circle"
                symbolSize: 20
                padding: 0
                tint: row.isCompleted ? "#34a853" : AppTheme.secondaryText
                toolTip: row.isCompleted ? qsTr("Mark as Pending") : qsTr("Mark as Done")
                Accessible.name: qsTr("%1: %2").arg(toolTip).arg(row.text)
                // The list is the Tab stop; Return or Space on its row ticks it off.
                focusPolicy: Qt.NoFocus
                onClicked: panelState.toggle(row.itemId)
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Label {
                    objectName: "itemText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: row.text
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.strikeout: row.isCompleted
                    color: row.isCompleted ? AppTheme.secondaryText : palette.text
                }
                RowLayout {
                    objectName: "metaLine"
                    Layout.fillWidth: true
                    spacing: 8
                    visible: row.assignee.length > 0 || row.dueText.length > 0 || row.priorityText.length > 0
                    MetaLabel {
                        objectName: "assigneeLabel"
                        visible: row.assignee.length > 0
                        symbol: "person"
                        text: row.assignee
                    }
                    MetaLabel {
                        objectName: "dueLabel"
                        visible: row.dueText.length > 0
                        symbol: "calendar"
                        text: row.dueText
                    }
                    MetaLabel {
                        objectName: "priorityLabel"
                        visible: row.priorityText.length > 0
                        text: row.priorityText
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: rowMenu.popup()
        }

        FocusRing {
            anchors { leftMargin: 8; rightMargin: 8; topMargin: 2; bottomMargin: 2 }
            shown: row.ListView.isCurrentItem && row.ListView.view.activeFocus
        }

        Menu {
            id: rowMenu
            objectName: "rowMenu"
            onClosed: itemKeys.menuClosed()
            MenuItem {
                objectName: "toggleItem"
                text: row.isCompleted ? qsTr("Mark as Pending") : qsTr("Mark as Done")
                onTriggered: panelState.toggle(row.itemId)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "deleteActionItem"
                text: qsTr("Delete")
                palette.text: AppTheme.destructive
                onTriggered: panelState.remove(row.itemId)
            }
        }
    }

    // A caption with an optional symbol before it.
    component MetaLabel: RowLayout {
        property string symbol
        property string text

        spacing: 3
        SymbolImage {
            visible: parent.symbol.length > 0
            symbol: parent.symbol
            size: 11
        }
        Label {
            textFormat: Text.PlainText
            text: parent.text
            font.pixelSize: 11
            color: AppTheme.secondaryText
        }
    }
}
