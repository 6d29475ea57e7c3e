import QtQuick
import Quorvel

// The menu button that chooses the cloud service that transcribes
// recordings: the chosen service's title, and the services in their order.
ModelMenuButton {
    // The picker's state and its action (tests and screenshots reach it here).
    property alias view: pickerState

    TranscriptionModelPickerModel {
        id: pickerState
        services: Services
    }

    symbol: "waveform"
    text: pickerState.label
    titles: pickerState.entryTitles
    checkedIndex: pickerState.checkedIndex
    toolTip: qsTr("Cloud service that turns recordings into text")
    onChosen: index => pickerState.choose(index)
}
