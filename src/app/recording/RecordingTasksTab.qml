import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Tasks tab of the recording window: the recording's stored action
// items under a filter (pending at first), checked off or deleted through
// the account's action-item store, and the extraction of new ones from the
// transcript. An extraction that saved nothing says why, in place of the
// empty list or above the items already there. By keyboard the list is one
// stop of the Tab chain worked by the list keys (CurrentRowKeys): Return or
// Space ticks the current row off, the Menu key and Shift+F10 open its menu,
// Delete asks to delete it.
Item {
    id: tab

    // The recording's RecordingWork.
    property QtObject viewModel
    // The account's ActionItemService.
    property QtObject service
    property var transcript: viewModel ? viewModel.transcriptionText : null
    property alias view: tabState

    readonly property real columnWidth: Math.min(760, width - 56)

    RecordingTasksTabModel {
        id: tabState
        viewModel: tab.viewModel
        service: tab.service
    }
    Component.onCompleted: tabState.startListening()
    onVisibleChanged: if (visible) tabState.startListening()

    // At a failure because the chosen model's service is not set up while
    // another is: one click chooses a model of the set-up service and
    // extracts again.
    component OfferedModelButton: Button {
        visible: tabState.offeredModel.length > 0 && !tabState.isExtracting
        text: qsTr("Extract with %1").arg(tabState.offeredModel)
        Accessible.name: text
        onClicked: tabState.extractWithOfferedModel(tab.transcript)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            TabBar {
                objectName: "filterBar"
                Layout.maximumWidth: 420
                currentIndex: tabState.filter
                onCurrentIndexChanged: tabState.filter = currentIndex
                Repeater {
                    model: tabState.filterTitles
                    delegate: TabButton {
                        required property string modelData
                        text: modelData
                        width: implicitWidth
                    }
                }
            }
            Item { Layout.fillWidth: true }
            ThinkingRow {
                visible: tabState.isExtracting
                text: qsTr("Extracting…")
            }
            LLMModelPicker {
                enabled: !tabState.isExtracting
            }
            Button {
                objectName: "extractButton"
                text: qsTr("Extract action items")
                icon.source: Icons.source("wand.and.stars")
                icon.width: 16
                icon.height: 16
                icon.color: enabled ? palette.buttonText : palette.disabled.buttonText
                enabled: !tabState.isExtracting
                onClicked: tabState.extract(tab.transcript)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }

        Rectangle {
            objectName: "failureBanner"
            Layout.fillWidth: true
            Layout.preferredHeight: bannerRow.implicitHeight + 16
            visible: tabState.failure.length > 0 && tabState.items.length > 0 && !tabState.isExtracting
            color: Qt.rgba(0.85, 0.2, 0.15, 0.12)
            RowLayout {
                id: bannerRow
                x: (parent.width - tab.columnWidth) / 2
                width: tab.columnWidth
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.3"
                    size: 14
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    text: qsTr("Action items could not be extracted. %1").arg(tabState.failure)
                }
                OfferedModelButton {
                    objectName: "bannerOfferButton"
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        ListView {
            id: messageList
            objectName: "itemList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: tabState.items.length > 0
            clip: true
            topMargin: 16
            model: tabState.items
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: qsTr("Action Items")
            // Space ticks the current row off here, not the player's.
            readonly property bool takesSpace: true
            Keys.onPressed: event => itemKeys.handle(event)
            CurrentRowKeys {
                id: itemKeys
                listView: messageList
                onRowChosen: index => messageList.keptRow = index
            }
            // The items come as a new list at each change, which puts the
            // current row back at the top: it stays where the keys left it
            // (a ticked-off row that leaves the filter hands it to the next).
            property int keptRow: -1
            onModelChanged: if (keptRow >= 0 && count > 0) currentIndex = Math.min(keptRow, count - 1)
            delegate: Item {
                id: row
                required property var modelData
                readonly property string itemId: modelData.id
                width: messageList.width
                height: rowLayout.implicitHeight + 16
                Accessible.role: Accessible.ListItem
                Accessible.name: [row.modelData.text, row.modelData.assignee, row.modelData.dueText]
                                 .filter(part => part !== "").join(", ")
                Accessible.checkable: true
                Accessible.checked: row.modelData.isCompleted
                Accessible.selectable: true
                Accessible.selected: row.ListView.isCurrentItem

                // What the list keys do on the current row.
                function activate() {
                    tabState.toggle(row.itemId)
                }
                function openMenu() {
                    rowMenu.popup(row, row.width / 3, row.height / 2)
                }
                function askToDelete() {
                    deleteAlert.ask(row.itemId, row.modelData.text)
                }
                RowLayout {
                    id: rowLayout
                    x: (messageList.width - tab.columnWidth) / 2
                    width: tab.columnWidth
                    spacing: 10
                    SymbolButton {
                        Layout.alignment: Qt.AlignTop
                        symbol: row.modelData.isCompleted ? "checkmark.circle.fill" : "circle"
                        symbolSize: 20
                        tint: row.modelData.isCompleted ? "#34a853" : AppTheme.secondaryText
                        toolTip: row.modelData.isCompleted ? qsTr("Mark as Pending") : qsTr("Mark as Done")
                        Accessible.name: qsTr("%1: %2").arg(toolTip).arg(row.modelData.text)
                        // The list is the Tab stop; Return or Space on its row ticks it off.
                        focusPolicy: Qt.NoFocus
                        onClicked: tabState.toggle(row.modelData.id)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Label {
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: row.modelData.text
                            wrapMode: Text.WordWrap
                            font.strikeout: row.modelData.isCompleted
                        }
                        RowLayout {
                            spacing: 8
                            visible: row.modelData.assignee.length > 0 || row.modelData.dueText.length > 0
                            SymbolImage {
                                visible: row.modelData.assignee.length > 0
                                symbol: "person"
                                size: 12
                            }
                            Label {
                                visible: row.modelData.assignee.length > 0
                                textFormat: Text.PlainText
                                text: row.modelData.assignee
                                font.pointSize: 8.5
                                color: AppTheme.secondaryText
                            }
                            SymbolImage {
                                visible: row.modelData.dueText.length > 0
                                symbol: "calendar"
                                size: 12
                            }
                            Label {
                                visible: row.modelData.dueText.length > 0
                                textFormat: Text.PlainText
                                text: row.modelData.dueText
                                font.pointSize: 8.5
                                color: AppTheme.secondaryText
                            }
                        }
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: rowMenu.popup()
                }
                // Round the row's column, not the list's whole width.
                FocusRing {
                    anchors.fill: undefined
                    x: rowLayout.x - 6
                    y: -4
                    width: rowLayout.width + 12
                    height: rowLayout.height + 8
                    shown: row.ListView.isCurrentItem && messageList.activeFocus
                }
                Menu {
                    id: rowMenu
                    objectName: "rowMenu"
                    onClosed: itemKeys.menuClosed()
                    MenuItem {
                        objectName: "deleteActionItem"
                        text: qsTr("Delete")
                        onTriggered: tabState.remove(row.modelData.id)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 240
            visible: tabState.items.length === 0 && !tabState.isExtracting
            spacing: 8
            Item { Layout.fillHeight: true }
            readonly property bool failed: tabState.failure.length > 0
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                symbol: parent.failed ? "exclamationmark.3" : "checklist"
                size: 40
            }
            Label {
                objectName: "emptyTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: parent.failed ? qsTr("Action items could not be extracted") : qsTr("No action items")
                font.pointSize: 14
                font.bold: true
            }
            Label {
                objectName: "emptyText"
                Layout.fillWidth: true
                Layout.maximumWidth: tab.columnWidth
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: parent.failed ? tabState.failure : qsTr("Extract them from the transcript with the button above.")
                color: AppTheme.secondaryText
            }
            OfferedModelButton {
                objectName: "emptyStateOfferButton"
                Layout.alignment: Qt.AlignHCenter
            }
            Item { Layout.fillHeight: true }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: tabState.items.length === 0 && tabState.isExtracting
            ThinkingRow {
                anchors.centerIn: parent
                text: qsTr("Extracting action items…")
            }
        }
    }

    ActionItemDeleteAlert {
        id: deleteAlert
        objectName: "deleteActionItemAlert"
        onConfirmed: itemId => tabState.remove(itemId)
        onDismissed: messageList.forceActiveFocus()
    }
}
