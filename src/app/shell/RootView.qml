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

    // Not named `view`: the library has a `view` of its own, which a
    // binding inside it would reach first.
    RootViewModel {
        id: rootState
        services: Services
    }

    Component.onCompleted: rootState.appear()

    BusyIndicator {
        objectName: "sessionCheckIndicator"
        anchors.centerIn: parent
        width: 56
        height: 56
        running: rootState.isCheckingSession
        visible: running
    }

    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        active: !rootState.isCheckingSession
        sourceComponent: rootState.content === RootViewModel.Library ? libraryScreen : signInScreen
    }

    Component {
        id: libraryScreen
        LibraryView {
            session: rootState.session
        }
    }

    Component {
        id: signInScreen
        AuthView {}
    }

    Alert {
        objectName: "startupReportAlert"
        title: qsTr("Your data could not be opened")
        message: rootState.startupReport
        presented: rootState.isStartupReportPresented
        onDismissed: rootState.dismissStartupReport()
    }
}
