import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// An empty state: a large symbol, a title and a one-sentence description,
// centred in the full width and at least 240 high.
Item {
    id: unavailable

    property string title
    property string symbol
    property string description

    implicitWidth: 320
    implicitHeight: Math.max(240, column.implicitHeight + 32)

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 8
        IconImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            sourceSize: Qt.size(40, 40)
            source: Icons.source(unavailable.symbol)
            color: AppTheme.tertiaryText
        }
        Label {
            objectName: "unavailableTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: unavailable.title
            font.pixelSize: 17
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "unavailableDescription"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: unavailable.description
            font.pixelSize: 12
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
