import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The recording's details as small cards: its group and term (menus that
// file it), who it is shared with, where its audio is (not for a document),
// the file's size, its date and the number of analyses.
Rectangle {
    id: panel

    required property RecordingDetailsPanelModel details

    signal groupChosen(string groupId)
    signal shareRequested()

    implicitHeight: grid.implicitHeight + 28
    radius: 12
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
    readonly property color tint: AssetColors.named("BrandSurfaceTint")

    GridLayout {
        id: grid
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        columns: Math.max(1, Math.floor((width + 16) / (200 + 16)))
        columnSpacing: 16
        rowSpacing: 14

        Card {
            objectName: "groupCard"
            title: panel.details.groupTitle
            symbol: panel.details.groupSymbol
            MenuValue {
                objectName: "groupMenuButton"
                label: panel.details.groupName
                // Read out with what it chooses, not as a bare "None".
                Accessible.name: qsTr("%1: %2").arg(panel.details.groupTitle).arg(text)
                menu: GroupMenu {
                    details: panel.details
                    onGroupChosen: groupId => panel.groupChosen(groupId)
                }
            }
        }
        Card {
            objectName: "termCard"
            visible: panel.details.hasTerms
            title: qsTr("Term")
            symbol: "calendar.badge.clock"
            MenuValue {
                objectName: "termMenuButton"
                label: panel.details.termName
                Accessible.name: qsTr("Term: %1").arg(text)
                menu: TermMenu {
                    details: panel.details
                }
            }
        }
        Card {
            objectName: "sharingCard"
            title: qsTr("Shared with")
            symbol: "person.2"
            // Opens the share sheet; a recording without its chat room yet
            // cannot be shared.
            ToolButton {
                id: sharedWithButton
                objectName: "sharedWithButton"
                Layout.fillWidth: true
                leftPadding: 0
                rightPadding: 0
                enabled: panel.details.hasChat
                Accessible.name: qsTr("Shared with: %1").arg(sharedWith.text)
                Accessible.description: qsTr("Share with contacts")
                onClicked: panel.shareRequested()
                // A long list ends in "…": then every name is in the tool tip.
                PlainToolTip {
                    visible: sharedHover.hovered
                    text: sharedWith.truncated ? sharedWith.text : qsTr("Share with contacts")
                }
                HoverHandler {
                    id: sharedHover
                }
                contentItem: Label {
                    id: sharedWith
                    objectName: "sharedWith"
                    textFormat: Text.PlainText
                    text: panel.details.sharedWithText.length > 0 ? panel.details.sharedWithText : qsTr("Not shared")
                    color: panel.details.sharedWithText.length > 0 ? palette.text : AppTheme.secondaryText
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                }
            }
        }
        Card {
            objectName: "audioCard"
            visible: panel.details.audioText.length > 0
            title: qsTr("Audio")
            symbol: "internaldrive"
            Value {
                objectName: "audioPlace"
                text: panel.details.audioText
            }
        }
        Card {
            objectName: "sizeCard"
            visible: panel.details.fileSizeText.length > 0
            title: qsTr("Size")
            symbol: "doc"
            Value {
                objectName: "fileSize"
                text: panel.details.fileSizeText
            }
        }
        Card {
            title: panel.details.dateTitle
            symbol: "calendar"
            Value {
                objectName: "recordedDate"
                text: panel.details.recordedText
            }
        }
        Card {
            title: qsTr("Analyses")
            symbol: "sparkles"
            Value {
                objectName: "analysisCount"
                text: panel.details.analysisCount > 0 ? panel.details.analysisCount : qsTr("None yet")
                color: panel.details.analysisCount > 0 ? palette.text : AppTheme.secondaryText
            }
        }
    }

    // One card: a caption with its symbol over the value.
    component Card: ColumnLayout {
        property string title
        property string symbol
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
        Layout.minimumWidth: 0
        Layout.preferredWidth: 200
        spacing: 3
        RowLayout {
            spacing: 4
            IconImage {
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
                sourceSize: Qt.size(12, 12)
                source: Icons.source(parent.parent.symbol)
                color: AppTheme.secondaryText
            }
            Label {
                textFormat: Text.PlainText
                text: parent.parent.title
                font.pixelSize: 11
                color: AppTheme.secondaryText
            }
        }
    }

    component Value: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
    }

    // A borderless menu button sized to its label, a name shown as it is;
    // "None" when empty.
    component MenuValue: ToolButton {
        id: menuValue
        property string label
        property Menu menu
        Layout.alignment: Qt.AlignLeft
        leftPadding: 0
        text: label.length > 0 ? label : qsTr("None")
        palette.buttonText: label.length > 0 ? panel.palette.text : AppTheme.secondaryText
        contentItem: RowLayout {
            spacing: menuValue.spacing
            Label {
                textFormat: Text.PlainText
                text: menuValue.text
                font: menuValue.font
                color: menuValue.palette.buttonText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            IconImage {
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                sourceSize: Qt.size(10, 10)
                source: Icons.source("chevron.down")
                color: AppTheme.secondaryText
            }
        }
        onClicked: menu.popup(this, 0, height)
    }
}
