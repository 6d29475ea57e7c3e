import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A row of a grouped form: the label on the left and, on the right, the
// value or control given as the row's content.
Item {
    id: row

    property string label
    default property alias content: trailing.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(40, Math.max(labelText.implicitHeight, trailing.implicitHeight) + 12)

    Label {
        id: labelText
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: row.label.length > 0
        textFormat: Text.PlainText
        text: row.label
        font.pixelSize: 13
    }
    RowLayout {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.left: row.label.length > 0 ? labelText.right : parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        layoutDirection: row.label.length > 0 ? Qt.RightToLeft : Qt.LeftToRight
    }
}
