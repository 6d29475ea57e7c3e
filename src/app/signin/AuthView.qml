import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The sign-in screen: the edition's header on the left, the form on the
// right, and an alert for failures reported by the account service.
Item {
    id: screen

    // The screen's state and actions (tests and screenshots reach it here).
    property alias view: view
    readonly property color brandFill: AssetColors.named("BrandActionFill")
    // The running edition's web page under the header; none, and no link,
    // when the build set no address for it.
    property url appStoreURL: view.appStoreURL

    implicitWidth: 1280
    implicitHeight: 820

    AuthViewModel {
        id: view
        services: Services
        onFocusChanged: screen.applyFocus()
    }

    Component.onCompleted: view.appear()

    function fieldFor(focus) {
        switch (focus) {
        case AuthViewModel.Name: return nameField
        case AuthViewModel.Email: return emailField
        case AuthViewModel.Password: return passwordField
        }
        return null
    }

    function applyFocus() {
        const field = fieldFor(view.focus)
        if (field && !field.activeFocus)
            field.forceActiveFocus()
    }

    component AuthField: TextField {
        property int focusValue: AuthViewModel.None

        Layout.fillWidth: true
        implicitHeight: 40
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: 14
        selectByMouse: true
        color: palette.text
        placeholderTextColor: AppTheme.secondaryText
        background: Rectangle {
            radius: 8
            color: palette.base
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? AssetColors.named("AccentColor")
                                             : Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.18)
        }
        // A screen reader reads a placeholder as a description only: the
        // field is named after what it asks for.
        Accessible.name: placeholderText
        onActiveFocusChanged: if (activeFocus) view.focus = focusValue
        // The submit button is the window's default action: Return sends the form.
        onAccepted: view.submit()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "authHeader"
            Layout.fillHeight: true
            Layout.preferredWidth: Math.max(380, Math.min(460, screen.width * 0.36))
            color: screen.brandFill

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 80
                spacing: 16

                IconImage {
                    objectName: "headerSymbol"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    sourceSize: Qt.size(64, 64)
                    source: Icons.source(view.headerSymbol)
                    color: "white"
                }
                Label {
                    objectName: "productNameLabel"
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: view.productName
                    color: "white"
                    font.family: AppTheme.editionFontFamily
                    font.pixelSize: 34
                    font.bold: true
                }
                Label {
                    objectName: "taglineLabel"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: view.tagline
                    color: "white"
                    opacity: 0.85
                    font.pixelSize: 16
                }
                TextLink {
                    objectName: "appStoreLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    visible: screen.appStoreURL.toString() !== ""
                    text: qsTr("Visit the %1 website").arg(view.productName)
                    color: "white"
                    font.pixelSize: 13
                    font.underline: true
                    opacity: hovered || activeFocus ? 1 : 0.85
                    onActivated: legalLinks.view.open(screen.appStoreURL)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 40
                spacing: 18

                Item { Layout.fillHeight: true }

                Label {
                    objectName: "titleLabel"
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    text: view.title
                    font.family: AppTheme.editionFontFamily
                    font.pixelSize: 26
                    font.bold: true
                }

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 340
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: view.guidance
                    color: AppTheme.secondaryText
                    font.pixelSize: 13
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: 340
                    spacing: 10

                    // Shown only when creating an account; grows in and out.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: view.isRegistering ? nameField.implicitHeight : 0
                        Layout.bottomMargin: view.isRegistering ? 0 : -10
                        opacity: view.isRegistering ? 1 : 0
                        visible: opacity > 0
                        clip: true
                        // Hidden, the field could not take the focus it was given.
                        onVisibleChanged: if (visible) screen.applyFocus()

                        Behavior on Layout.preferredHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                        Behavior on Layout.bottomMargin { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

                        AuthField {
                            id: nameField
                            objectName: "fullNameField"
                            width: parent.width
                            focusValue: AuthViewModel.Name
                            enabled: view.isRegistering
                            placeholderText: qsTr("Full name")
                            text: view.fullName
                            onTextEdited: view.fullName = text
                        }
                    }

                    AuthField {
                        id: emailField
                        objectName: "emailField"
                        focusValue: AuthViewModel.Email
                        placeholderText: qsTr("Email")
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: view.email
                        onTextEdited: view.email = text
                    }

                    AuthField {
                        id: passwordField
                        objectName: "passwordField"
                        focusValue: AuthViewModel.Password
                        placeholderText: qsTr("Password")
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        text: view.password
                        onTextEdited: view.password = text
                    }

                    // Why "Create Account" is still disabled. Its line stays
                    // while creating an account, so the form does not jump
                    // when the password becomes long enough.
                    Label {
                        objectName: "passwordNote"
                        Layout.fillWidth: true
                        Layout.topMargin: -4
                        leftPadding: 2
                        visible: view.isRegistering
                        textFormat: Text.PlainText
                        text: view.passwordNote
                        color: AppTheme.secondaryText
                        font.pixelSize: 12
                    }
                }

                Button {
                    id: submitButton
                    objectName: "submitButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    Layout.maximumWidth: 340
                    implicitHeight: 42
                    enabled: view.isSubmitEnabled
                    // Drawn by the content below; named for a screen reader.
                    text: view.submitTitle
                    onClicked: view.submit()

                    contentItem: Item {
                        implicitHeight: 20
                        Label {
                            anchors.centerIn: parent
                            visible: !view.isWorking
                            textFormat: Text.PlainText
                            text: view.submitTitle
                            color: "white"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        BusyIndicator {
                            objectName: "submitProgress"
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            running: view.isWorking
                            visible: running
                            palette.dark: "white"
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: screen.brandFill
                        opacity: submitButton.enabled ? (submitButton.down ? 0.82 : 1) : (view.isWorking ? 0.75 : 0.4)
                        border.width: submitButton.visualFocus ? 2 : 0
                        border.color: AssetColors.named("AccentColor")
                    }
                }

                Button {
                    id: switchButton
                    objectName: "switchModeButton"
                    Layout.alignment: Qt.AlignHCenter
                    flat: true
                    focusPolicy: Qt.TabFocus
                    text: view.switchModeTitle
                    onClicked: view.toggleMode()
                    background: Item {}
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: view.switchModeTitle
                        color: AssetColors.named("AccentColor")
                        font.pixelSize: 13
                        font.underline: switchButton.hovered || switchButton.visualFocus
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }

                Item { Layout.fillHeight: true }

                // Also opens the edition's page, with its alert when no
                // browser can.
                LegalLinks {
                    id: legalLinks
                    objectName: "legalLinks"
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    Alert {
        objectName: "authErrorAlert"
        title: qsTr("Something went wrong")
        message: view.alertMessage
        presented: view.isAlertPresented
        onDismissed: {
            view.dismissAlert()
            screen.applyFocus()
        }
    }
}
