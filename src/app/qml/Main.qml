import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 1280
    height: 820
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    title: application.productName

    Label {
        anchors.centerIn: parent
        text: application.productName
        font.pixelSize: 32
        font.bold: true
    }
}
