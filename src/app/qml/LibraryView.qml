import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The library window's frame: the product name and the signed-in user.
Rectangle {
    id: library

    property alias view: view
    // The signed-in account's session, handed down by the root view.
    property alias session: view.session

    implicitWidth: 1280
    implicitHeight: 820
    color: AssetColors.named("BrandCanvas")

    LibraryViewModel {
        id: view
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            objectName: "libraryTitle"
            Layout.alignment: Qt.AlignHCenter
            text: view.productName
            font.family: AppTheme.editionFontFamily
            font.pixelSize: 34
            font.bold: true
        }
        Label {
            objectName: "signedInUser"
            Layout.alignment: Qt.AlignHCenter
            text: view.userName.length > 0 ? qsTr("Signed in as %1 (%2)").arg(view.userName).arg(view.userEmail)
                                           : view.userEmail
            color: AppTheme.secondaryText
            font.pixelSize: 13
        }
        Button {
            objectName: "signOutButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: qsTr("Sign Out")
            leftPadding: 18
            rightPadding: 18
            topPadding: 7
            bottomPadding: 7
            onClicked: view.signOut()
        }
    }
}
