import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The photos saved with a recording, read-only: "Photos", then a row of
// 120 × 120 thumbnails; a click shows the photo large until "Done".
ColumnLayout {
    id: strip

    // The photo files, in order.
    property var photos: []
    // The photo shown large; -1 for none.
    property int selected: -1

    spacing: 8

    Label {
        text: qsTr("Photos")
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: AppTheme.secondaryText
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 120
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        contentWidth: row.implicitWidth

        Row {
            id: row
            spacing: 10
            Repeater {
                model: strip.photos
                delegate: AbstractButton {
                    required property int index
                    required property url modelData
                    objectName: "photo" + index
                    width: 120
                    height: 120
                    visible: thumbnail.status !== Image.Error
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("View photo")
                    Accessible.name: qsTr("View photo %1").arg(index + 1)
                    onClicked: strip.selected = index
                    contentItem: Item {}
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)
                        clip: true
                        Image {
                            id: thumbnail
                            anchors.fill: parent
                            source: modelData
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            cache: false
                            sourceSize: Qt.size(240, 240)
                        }
                    }
                }
            }
        }
    }

    Popup {
        objectName: "photoViewer"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? parent.width * 0.8 : 600
        height: parent ? parent.height * 0.8 : 400
        modal: true
        visible: strip.selected >= 0
        onClosed: strip.selected = -1
        background: Rectangle {
            radius: 12
            color: AssetColors.named("BrandSurface")
        }
        ColumnLayout {
            anchors.fill: parent
            Image {
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: strip.selected >= 0 ? strip.photos[strip.selected] : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
            }
            Button {
                Layout.alignment: Qt.AlignRight
                text: qsTr("Done")
                onClicked: strip.selected = -1
            }
        }
    }
}
