import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The contacts panel of the library window's list column: its toolbar (scan
// a code, show one's own), a field that sends a request to an address, the
// pending requests with "Decline" and "Accept", and the contacts, each with
// "Copy Email". Names and addresses are other people's text: plain text
// only. The lists follow the store live while the panel is shown.
Item {
    id: panel

    property alias session: panelState.session
    property alias view: panelState

    ContactsPanelModel {
        id: panelState
    }

    onVisibleChanged: visible ? panelState.appear() : panelState.disappear()
    Component.onCompleted: if (visible) panelState.appear()

    function sendTyped() {
        const address = emailField.text
        emailField.text = ""
        panelState.send(address)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 4
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "scanQrButton"
                icon.source: Icons.source("qrcode.viewfinder")
                text: qsTr("Scan QR")
                display: AbstractButton.TextBesideIcon
                font.pixelSize: 12
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Scan a contact's QR code with the camera")
                onClicked: scannerSheet.presented = true
            }
            ToolButton {
                id: myCodeButton
                objectName: "myQrCodeButton"
                icon.source: Icons.source("qrcode")
                text: qsTr("My QR Code")
                display: AbstractButton.TextBesideIcon
                font.pixelSize: 12
                onClicked: myCodePopup.open()
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 6

                SectionTitle { text: qsTr("Add a contact") }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    spacing: 6
                    TextField {
                        id: emailField
                        objectName: "contactEmailField"
                        Accessible.name: placeholderText
                        Layout.fillWidth: true
                        placeholderText: qsTr("Email address")
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        onAccepted: panel.sendTyped()
                    }
                    Button {
                        objectName: "sendRequestButton"
                        text: qsTr("Send Request")
                        enabled: panelState.canSend(emailField.text)
                        onClicked: panel.sendTyped()
                    }
                }
                Label {
                    objectName: "contactsMessage"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: text !== ""
                    text: panelState.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: AppTheme.secondaryText
                }

                SectionTitle {
                    Layout.topMargin: 10
                    visible: panelState.hasRequests
                    text: qsTr("Requests")
                }
                Repeater {
                    objectName: "requestRows"
                    model: panelState.requests
                    delegate: RowLayout {
                        id: requestRow
                        required property string personId
                        required property string name
                        required property string email
                        objectName: "requestRow"
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        spacing: 6
                        PersonLines {
                            Layout.fillWidth: true
                            name: requestRow.name
                            email: requestRow.email
                        }
                        Button {
                            objectName: "declineButton"
                            text: qsTr("Decline")
                            onClicked: panelState.answer(requestRow.personId, false)
                        }
                        ProminentButton {
                            objectName: "acceptButton"
                            text: qsTr("Accept")
                            onClicked: panelState.answer(requestRow.personId, true)
                        }
                    }
                }

                SectionTitle {
                    objectName: "contactsHeader"
                    Layout.topMargin: 10
                    text: panelState.contactsTitle
                }
                Repeater {
                    objectName: "contactRows"
                    model: panelState.contacts
                    delegate: ItemDelegate {
                        id: contactRow
                        required property string name
                        required property string email
                        objectName: "contactRow"
                        Layout.fillWidth: true
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 4
                        bottomPadding: 4
                        background: Rectangle {
                            color: contactRow.hovered ? Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.05)
                                                      : "transparent"
                        }
                        contentItem: PersonLines {
                            name: contactRow.name
                            email: contactRow.email
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: contactMenu.popup()
                        }
                        Menu {
                            id: contactMenu
                            MenuItem {
                                objectName: "copyEmailItem"
                                text: qsTr("Copy Email")
                                onTriggered: panelState.copyEmail(contactRow.email)
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: 10 }
            }
        }
    }

    Popup {
        id: myCodePopup
        objectName: "myCodePopup"
        parent: myCodeButton
        y: myCodeButton.height + 4
        x: myCodeButton.width - width
        padding: 20
        background: Rectangle {
            radius: 10
            color: AssetColors.named("BrandSurface")
            border.width: 1
            border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }
        contentItem: ColumnLayout {
            spacing: 10
            QrCodeItem {
                objectName: "ownQrCode"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 200
                Layout.preferredHeight: 200
                text: panelState.ownEmail
            }
            Label {
                objectName: "ownEmail"
                Layout.alignment: Qt.AlignHCenter
                text: panelState.ownEmail
                textFormat: Text.PlainText
                font.pixelSize: 13
            }
            Label {
                objectName: "scanHint"
                Layout.alignment: Qt.AlignHCenter
                text: panelState.scanHint
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: AppTheme.secondaryText
            }
        }
    }

    QrScannerSheet {
        id: scannerSheet
        objectName: "scannerSheet"
        address: panelState.scannedAddress
        onCodeScanned: text => panelState.takeScannedCode(text)
        onConfirmed: panelState.confirmScannedAddress()
        onCancelled: panelState.dismissScannedAddress()
    }

    component SectionTitle: Label {
        Layout.leftMargin: 14
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: AppTheme.secondaryText
    }

    // A person's name over their address, both other people's text.
    component PersonLines: ColumnLayout {
        property string name
        property string email
        spacing: 1
        Label {
            Layout.fillWidth: true
            text: parent.name
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: parent.email
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: AppTheme.secondaryText
            elide: Text.ElideRight
        }
    }
}
