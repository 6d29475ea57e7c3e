import QtQuick
import QtQuick.Controls
import Quorvel

// The group entries of the details panel and of the "More" menu: "None",
// then every group, the current one checked. Picking one hands its id on.
Menu {
    id: groupMenu

    required property RecordingDetailsPanelModel details

    signal groupChosen(string groupId)

    title: details.groupTitle

    MenuItem {
        objectName: "groupNone"
        text: qsTr("None")
        onTriggered: groupMenu.groupChosen("")
    }
    Instantiator {
        model: groupMenu.details.groups
        delegate: PlainMenuItem {
            required property var modelData
            text: modelData.name
            checkable: true
            checked: modelData.checked
            onTriggered: groupMenu.groupChosen(modelData.id)
        }
        onObjectAdded: (index, item) => groupMenu.insertItem(index + 1, item)
        onObjectRemoved: (index, item) => groupMenu.removeItem(item)
    }
}
