import QtQuick
import QtQuick.Controls
import Quorvel

// The term entries of the details panel and of the "More" menu: "None",
// then every term, the current one checked. Picking one files the
// recording under it.
Menu {
    id: termMenu

    required property RecordingDetailsPanelModel details

    title: qsTr("Term")

    MenuItem {
        objectName: "termNone"
        text: qsTr("None")
        onTriggered: termMenu.details.assignTerm("")
    }
    Instantiator {
        model: termMenu.details.terms
        delegate: PlainMenuItem {
            required property var modelData
            text: modelData.name
            checkable: true
            checked: modelData.checked
            onTriggered: termMenu.details.assignTerm(modelData.id)
        }
        onObjectAdded: (index, item) => termMenu.insertItem(index + 1, item)
        onObjectRemoved: (index, item) => termMenu.removeItem(item)
    }
}
