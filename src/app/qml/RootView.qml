import QtQuick
import QtQuick.Controls
import Quorvel

// The sign-in gate: progress while the start-up check runs, then the library
// or the sign-in screen, following the loaded profile; over them, the report
// of trouble the start found with the stored data.
Item {
    id: root

    implicitWidth: 900
    implicitHeight: 600

    RootViewModel {
        id: view
    }

    Component.onCompleted: view.appear()

    BusyIndicator {
        objectName: "sessionCheckIndicator"
        anchors.centerIn: parent
        width: 56
        height: 56
        running: view.isCheckingSession
        visible: running
    }

    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        active: !view.isCheckingSession
        sourceComponent: view.content === RootViewModel.Library ? libraryScreen : signInScreen
    }

    Component {
        id: libraryScreen
        LibraryView {
            session: view.session
        }
    }

    Component {
        id: signInScreen
        AuthView {}
    }

    Alert {
        objectName: "startupReportAlert"
        title: qsTr("Your data could not be opened")
        message: view.startupReport
        presented: view.isStartupReportPresented
        onDismissed: view.dismissStartupReport()
    }
}
