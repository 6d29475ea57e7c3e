import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The recording window's toolbar: Copy and "Open with…" for the current
// tab's text (hidden while there is none), the "More" menu (group, term,
// sharing, export, resampling, deletion) and Help (the guided tour).
RowLayout {
    id: toolbar

    required property RecordingToolbarModel toolbarState
    required property RecordingDetailsPanelModel details

    signal groupChosen(string groupId)
    signal shareRequested()
    signal exportRequested()
    signal resampleRequested()
    signal deleteRequested()
    signal helpRequested()

    spacing: 2

    ToolButton {
        objectName: "copyButton"
        visible: toolbar.toolbarState.hasText
        icon.source: Icons.source("doc.on.doc")
        icon.color: palette.buttonText
        display: AbstractButton.IconOnly
        text: qsTr("Copy")
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: toolbar.toolbarState.copyToolTip
        onClicked: toolbar.toolbarState.copy()
    }
    ToolButton {
        objectName: "shareButton"
        visible: toolbar.toolbarState.hasText
        icon.source: Icons.source("square.and.arrow.up")
        icon.color: palette.buttonText
        display: AbstractButton.IconOnly
        text: qsTr("Open with…")
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Open with…")
        onClicked: toolbar.toolbarState.openWith()
    }
    ToolButton {
        id: moreButton
        objectName: "moreButton"
        icon.source: Icons.source("ellipsis.circle")
        icon.color: palette.buttonText
        display: AbstractButton.IconOnly
        text: qsTr("More")
        onClicked: moreMenu.popup(moreButton, 0, moreButton.height)

        Menu {
            id: moreMenu
            objectName: "moreMenu"

            GroupMenu {
                objectName: "moreGroupMenu"
                details: toolbar.details
                onGroupChosen: groupId => toolbar.groupChosen(groupId)
            }
            MenuSeparator {}
            MenuItem {
                objectName: "shareWithContactsItem"
                text: qsTr("Share with contacts…")
                icon.source: Icons.source("person.2")
                icon.color: palette.windowText
                // Only a recording bound to its chat room can be shared.
                enabled: toolbar.details.hasChat
                opacity: enabled ? 1 : 0.45
                onTriggered: toolbar.shareRequested()
            }
            MenuItem {
                objectName: "exportItem"
                text: qsTr("Export…")
                icon.source: Icons.source("square.and.arrow.up.on.square")
                icon.color: palette.windowText
                onTriggered: toolbar.exportRequested()
            }
            MenuItem {
                objectName: "resampleItem"
                text: toolbar.toolbarState.isResampling ? qsTr("Resampling…") : qsTr("Resample audio")
                icon.source: Icons.source("waveform.path")
                icon.color: palette.windowText
                enabled: !toolbar.toolbarState.isResampling
                visible: toolbar.toolbarState.canResample
                height: visible ? implicitHeight : 0
                onTriggered: toolbar.resampleRequested()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "deleteItem"
                text: qsTr("Delete…")
                icon.source: Icons.source("trash")
                icon.color: AppTheme.destructive
                palette.windowText: AppTheme.destructive
                onTriggered: toolbar.deleteRequested()
            }

            // The "Term" submenu exists only while there are terms.
            Component.onCompleted: updateTermMenu()
            function updateTermMenu() {
                const index = 1
                const shown = moreMenu.menuAt(index) === termMenu
                if (toolbar.details.hasTerms && !shown)
                    moreMenu.insertMenu(index, termMenu)
                else if (!toolbar.details.hasTerms && shown)
                    moreMenu.takeMenu(index)
            }
            Connections {
                target: toolbar.details
                function onChanged() { moreMenu.updateTermMenu() }
            }
        }
        TermMenu {
            id: termMenu
            objectName: "moreTermMenu"
            details: toolbar.details
        }
    }
    ToolButton {
        objectName: "helpButton"
        icon.source: Icons.source("questionmark.circle")
        icon.color: palette.buttonText
        display: AbstractButton.IconOnly
        text: qsTr("Help")
        onClicked: toolbar.helpRequested()
        ToolTip.visible: hovered
        ToolTip.delay: 600
        ToolTip.text: qsTr("Guided tour of this screen")
    }
}
