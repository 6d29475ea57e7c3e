import QtQuick
import Quorvel

// A window of its own for one message of a recording's chat.
SecondaryWindow {
    property alias model: content.model

    minimumWidth: 640
    minimumHeight: 480

    AnalysisView {
        id: content
        anchors.fill: parent
    }
}
