import QtQuick
import Quorvel

// The menu button that chooses the language model for analyses and
// questions: the selected model's name, and the catalogue sorted by name.
ModelMenuButton {
    // The picker's state and its action (tests and screenshots reach it here).
    property alias view: pickerState

    LLMModelPickerModel {
        id: pickerState
        services: Services
    }

    symbol: "cpu"
    text: pickerState.label
    titles: pickerState.entryTitles
    checkedIndex: pickerState.checkedIndex
    toolTip: qsTr("Model used for analyses and questions")
    onChosen: index => pickerState.choose(index)
}
