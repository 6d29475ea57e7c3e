import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Account tab: the profile, the sync note, the sync folder, the legal
// links, signing out and deleting the account; only a short note while
// nobody is signed in.
Item {
    id: tab

    property alias view: view

    // Signing out or deleting the account hides the form, and with it the
    // button that had the keyboard's focus: the window puts it elsewhere.
    signal formLeft()

    implicitWidth: 560
    implicitHeight: 580

    AccountSettingsModel {
        id: view
        services: Services
        onHasUserChanged: if (!hasUser) Qt.callLater(() => tab.formLeft())
    }

    Label {
        objectName: "signedOutNote"
        anchors.centerIn: parent
        visible: !view.hasUser
        text: qsTr("You're signed out.")
        color: AppTheme.secondaryText
        font.pixelSize: 13
    }

    component ValueText: Label {
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: AppTheme.secondaryText
        elide: Text.ElideMiddle
        horizontalAlignment: Text.AlignRight
        Layout.fillWidth: true
    }

    component DestructiveButton: Button {
        id: button
        flat: true
        leftPadding: 0
        contentItem: Label {
            textFormat: Text.PlainText
            text: button.text
            font.pixelSize: 13
            color: AppTheme.destructive
            opacity: button.enabled ? (button.down ? 0.7 : 1) : 0.4
        }
        background: Item {}
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        FocusRing {
            anchors.leftMargin: -4
        }
    }

    // "Server address": the shared server, shown signed in and signed out
    // (an address is set before signing up). Enter saves it.
    component ServerAddressSection: FormSection {
        id: serverSection
        property string fieldName
        FormRow {
            label: qsTr("Server address")
            TextField {
                objectName: serverSection.fieldName
                Accessible.name: qsTr("Server address")
                Layout.fillWidth: true
                text: view.serverAddress
                placeholderText: qsTr("Off")
                onAccepted: view.saveServerAddress(text)
                onEditingFinished: {
                    if (text !== view.serverAddress)
                        view.saveServerAddress(text)
                }
            }
        }
        footer: Label {
            objectName: serverSection.fieldName + "Note"
            width: parent.width
            text: view.serverAddressError.length > 0 ? view.serverAddressError : view.serverNote
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: view.serverAddressError.length > 0 ? AppTheme.destructive : AppTheme.secondaryText
            font.pixelSize: 12
        }
    }

    ServerAddressSection {
        fieldName: "signedOutServerAddress"
        visible: !view.hasUser
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
    }

    // The form scrolls: with the server and sync folder sections it is
    // taller than a small settings window.
    ScrollView {
        id: accountScroll
        visible: view.hasUser
        anchors.fill: parent
        padding: 20
        contentWidth: availableWidth

        ColumnLayout {
            objectName: "accountForm"
            width: accountScroll.availableWidth
            spacing: 18

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    label: qsTr("Name")
                    ValueText {
                        objectName: "nameValue"
                        text: view.nameText
                    }
                }
                FormRow {
                    label: qsTr("Email")
                    ValueText {
                        objectName: "emailValue"
                        text: view.emailText
                    }
                }
            }

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    Label {
                        objectName: "syncNote"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: view.syncNote
                        wrapMode: Text.WordWrap
                        color: AppTheme.secondaryText
                        font.pixelSize: 12
                    }
                }
            }

            ServerAddressSection {
                fieldName: "serverAddress"
                Layout.fillWidth: true
            }

            SyncFolderSettings {
                objectName: "syncFolderSection"
                Layout.fillWidth: true
            }

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    LegalLinks {}
                }
            }

            FormSection {
                Layout.fillWidth: true
                FormRow {
                    DestructiveButton {
                        objectName: "signOutButton"
                        text: qsTr("Sign Out…")
                        onClicked: view.confirmSignOut = true
                    }
                    Item { Layout.fillWidth: true }
                }
                FormRow {
                    DestructiveButton {
                        objectName: "deleteAccountButton"
                        text: qsTr("Delete Account…")
                        enabled: !view.isDeleting
                        onClicked: view.confirmDelete = true
                    }
                    Item { Layout.fillWidth: true }
                }
                footer: BusyIndicator {
                    objectName: "deletingIndicator"
                    visible: view.isDeleting
                    running: visible
                    width: 18
                    height: 18
                }
            }
        }
    }

    Alert {
        objectName: "signOutDialog"
        title: view.signOutTitle
        message: view.signOutMessage
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Sign Out")
        presented: view.confirmSignOut
        onActionTriggered: view.signOut()
        onDismissed: view.confirmSignOut = false
    }

    Alert {
        objectName: "deleteAccountAlert"
        title: qsTr("Delete Account")
        message: qsTr("This action cannot be undone. All your data will be permanently deleted.")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Delete")
        presented: view.confirmDelete
        onActionTriggered: view.startDeletingAccount()
        onDismissed: view.confirmDelete = false
    }

    Alert {
        objectName: "errorAlert"
        title: qsTr("Error")
        message: view.errorMessage
        presented: view.isErrorPresented
        onDismissed: view.isErrorPresented = false
    }
}
