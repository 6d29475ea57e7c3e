import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quorvel

// The photos sent with every analysis and question (at most four), saved
// with the recording.
Popup {
    id: popover

    property AskAITabModel tab

    padding: 16
    // Opened by keyboard, the keys go into it.
    focus: true
    background: Rectangle {
        radius: 10
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.15)
    }
    ColumnLayout {
        spacing: 10
        Label {
            text: qsTr("Photos")
            font.bold: true
        }
        ScrollView {
            visible: popover.tab && popover.tab.photoCount > 0
            Layout.preferredWidth: 320
            Layout.preferredHeight: popover.tab ? Math.min(Math.floor((popover.tab.photoCount + 2) / 3) * 98, 260) : 0
            GridLayout {
                columns: 3
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: popover.tab ? popover.tab.photoCount : 0
                    delegate: Item {
                        required property int index
                        Layout.preferredWidth: 90
                        Layout.preferredHeight: 90
                        Image {
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectCrop
                            cache: false
                            source: popover.tab.photoUrl(index, popover.tab.photoRevision)
                            layer.enabled: true
                        }
                        // Drawn in its own colours: a white mark on a dark disc.
                        // A button by keyboard too: Space or Return removes the photo.
                        Image {
                            objectName: "removePhotoButton"
                            anchors { top: parent.top; right: parent.right; margins: 3 }
                            source: Icons.source("xmark.circle.fill")
                            sourceSize: Qt.size(18, 18)
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Remove photo %1").arg(index + 1)
                            Accessible.onPressAction: popover.tab.removePhoto(index)
                            Keys.onSpacePressed: popover.tab.removePhoto(index)
                            Keys.onReturnPressed: popover.tab.removePhoto(index)
                            TapHandler { onTapped: popover.tab.removePhoto(index) }
                            FocusRing {
                                radius: width / 2
                                shown: parent.activeFocus
                            }
                        }
                    }
                }
            }
        }
        Label {
            visible: !popover.tab || popover.tab.photoCount === 0
            Layout.preferredWidth: 300
            wrapMode: Text.WordWrap
            text: qsTr("No photos yet. Added photos are sent to the AI together with your requests.")
            font.pointSize: 8.5
            color: AppTheme.secondaryText
        }
        Button {
            text: qsTr("Add photos…")
            enabled: popover.tab && popover.tab.canAddPhotos
            onClicked: importer.open()
        }
    }
    FileDialog {
        id: importer
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.webp *.bmp)")]
        onAccepted: popover.tab.addPhotos(selectedFiles)
    }
}
