import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// One row of the library list: the title with the duration, the summary
// when one is known (at most two lines), and a detail line with the date,
// where the item lives and its group. The row's height is always its full
// natural height, so the summary never collapses for lack of room.
Item {
    id: row

    readonly property real captionSize: 10
    readonly property real calloutSize: 12
    readonly property real headlineSize: 13

    implicitWidth: 420
    implicitHeight: lines.implicitHeight + 8

    // What the row shows: the roles of a RecordingListModel row, set by the
    // list that uses the row as its delegate.
    property string title
    property string durationText
    property string summary
    property string dateText
    property bool isLocal
    property bool isDocument
    property string groupName
    property string groupSymbol

    ColumnLayout {
        id: lines
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 4 }
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: row.title
                font.pixelSize: row.headlineSize
                font.weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Item { Layout.minimumWidth: 8 }
            Label {
                objectName: "durationLabel"
                textFormat: Text.PlainText
                text: row.durationText
                font.pixelSize: row.captionSize
                font.family: "monospace"
                color: AppTheme.secondaryText
            }
        }

        Label {
            objectName: "summaryLabel"
            Layout.fillWidth: true
            visible: row.summary !== ""
            textFormat: Text.PlainText
            text: row.summary
            font.pixelSize: row.calloutSize
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        // Positioners rather than a layout: a layout in Qt 6.4 does not
        // always move its items when one of them only turns visible.
        Item {
            objectName: "detailLine"
            Layout.fillWidth: true
            implicitHeight: Math.max(place.implicitHeight, group.implicitHeight)

            Row {
                id: place
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                Label {
                    objectName: "dateLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.dateText
                    font.pixelSize: row.captionSize
                    color: AppTheme.tertiaryText
                }
                DetailSymbol {
                    objectName: "localSymbol"
                    visible: row.isLocal
                    symbol: "internaldrive"
                    HoverHandler { id: localHover }
                    ToolTip.visible: localHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Audio available on this computer")
                }
                DetailSymbol {
                    objectName: "documentSymbol"
                    visible: row.isDocument
                    symbol: "doc.text"
                }
            }

            Row {
                id: group
                objectName: "groupLabel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.groupName !== ""
                spacing: 3

                DetailSymbol {
                    symbol: row.groupSymbol
                    color: AppTheme.secondaryText
                }
                Label {
                    objectName: "groupNameLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    // At least 8 px from the date line; long names elide.
                    width: Math.min(implicitWidth, row.width - place.width - 8 - 15)
                    textFormat: Text.PlainText
                    text: row.groupName
                    font.pixelSize: row.captionSize
                    color: AppTheme.secondaryText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }

    // A small symbol of the detail line, in its colour.
    component DetailSymbol: IconImage {
        property string symbol
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        sourceSize: Qt.size(12, 12)
        source: Icons.source(symbol)
        color: AppTheme.tertiaryText
    }
}
