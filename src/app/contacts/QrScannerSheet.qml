import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The scanner sheet of the contacts panel: the camera's picture while it
// looks for a QR code, or why there is none (no camera, no permission).
// The code read is handed on through `codeScanned`, then the sheet asks
// whether to send a request to `address` before anything is sent. The camera
// runs only while the sheet is open and no code has been read. Opens and
// closes with `presented`.
Dialog {
    id: sheet

    property bool presented: false
    // The scanned address waiting for the confirmation; empty while scanning.
    property string address
    property alias scanner: scannerState

    signal codeScanned(string text)
    signal confirmed()
    signal cancelled()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    onClosed: {
        scannerState.close()
        if (presented) {
            presented = false
            cancelled()
        }
    }
    onPresentedChanged: {
        if (presented) {
            scannerState.open()
            open()
        } else {
            scannerState.close()
            close()
        }
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
    }
    background: Rectangle {
        radius: 12
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }

    QrScannerModel {
        id: scannerState
        onCodeScanned: text => sheet.codeScanned(text)
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "scannerTitle"
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
            text: sheet.address === "" ? qsTr("Point the camera at a contact's QR code")
                                       : qsTr("Send a contact request?")
            font.pixelSize: 15
            font.bold: true
        }

        Rectangle {
            objectName: "scannerFrame"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 420
            implicitHeight: 320
            radius: 12
            clip: true
            color: AppTheme.isDark ? "#202124" : "#e8e8ea"
            visible: sheet.address === ""

            ScannerPreview {
                anchors.fill: parent
                scanner: scannerState
                visible: scannerState.state === QrScannerModel.Scanning
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 60
                visible: scannerState.state !== QrScannerModel.Scanning
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "qrcode.viewfinder"
                    size: 40
                    color: AppTheme.tertiaryText
                }
                Label {
                    objectName: "scannerStatus"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: AppTheme.secondaryText
                    text: scannerState.state === QrScannerModel.Unavailable ? scannerState.problem
                                                                         : qsTr("Starting the camera…")
                }
            }
        }

        Label {
            objectName: "scannedAddress"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 420
            visible: sheet.address !== ""
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            text: qsTr("The code reads “%1”. Ask this account to become your contact?").arg(sheet.address)
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "scannerCancelButton"
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            ProminentButton {
                objectName: "scannerSendButton"
                visible: sheet.address !== ""
                text: qsTr("Send Request")
                onClicked: {
                    sheet.presented = false
                    sheet.confirmed()
                }
            }
        }
    }
}
