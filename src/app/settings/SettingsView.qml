import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Templates as T
import Quorvel

// The settings window's content: the tabs "Account" and "Models" under a
// toolbar of tab buttons, on a fixed 560 x 620 frame. It starts on Account.
// A setting that could not be saved is said under the toolbar, with why.
Rectangle {
    id: settings

    property alias currentTab: tabs.currentIndex
    property alias view: view

    SettingsViewModel {
        id: view
    }

    implicitWidth: 560
    implicitHeight: 620

    // Gives the focus to `item` when it rests on nothing the keyboard
    // reaches (a control that left, or none).
    function placeLostFocus(item) {
        const focused = settings.Window.activeFocusItem
        if (!focused || !focused.visible || !focused.enabled || !focused.activeFocusOnTab)
            item.forceActiveFocus(Qt.TabFocusReason)
    }

    color: AssetColors.named("BrandCanvas")

    // A tab of the toolbar. Built on the tab button's template: a button's
    // own role (push button) wins over one the view gives it once a screen
    // reader listens, a tab button's is the tab's.
    component TabButton: T.TabButton {
        id: tabButton
        property string symbol
        property int index
        readonly property bool selected: tabs.currentIndex === index

        implicitWidth: 76
        implicitHeight: 52
        focusPolicy: Qt.TabFocus
        // The chosen tab follows the tab shown, never a click of its own.
        checkable: false
        onClicked: tabs.currentIndex = index
        // Read out as the tab it is, by its title, selected or not.
        Accessible.name: text
        Accessible.selected: selected

        background: Rectangle {
            radius: 7
            color: tabButton.selected ? Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.08)
                                      : "transparent"
            border.width: tabButton.visualFocus ? 2 : 0
            border.color: AssetColors.named("AccentColor")
        }
        contentItem: ColumnLayout {
            spacing: 2
            IconLabel {
                Layout.alignment: Qt.AlignHCenter
                icon.source: Icons.source(tabButton.symbol)
                icon.width: 22
                icon.height: 22
                icon.color: tabButton.selected ? AssetColors.named("AccentColor") : AppTheme.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                textFormat: Text.PlainText
                text: tabButton.text
                font.pixelSize: 11
                color: tabButton.selected ? AssetColors.named("AccentColor") : palette.windowText
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 68
            color: AssetColors.named("BrandSurface")

            Row {
                anchors.centerIn: parent
                spacing: 4
                TabButton {
                    id: accountTabButton
                    objectName: "accountTabButton"
                    index: 0
                    text: qsTr("Account")
                    symbol: "person.crop.circle"
                }
                TabButton {
                    objectName: "modelsTabButton"
                    index: 1
                    text: qsTr("Models")
                    symbol: "cpu"
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.1)
            }
        }

        Label {
            objectName: "settingsSaveFailure"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 10
            visible: view.saveFailure.length > 0
            text: view.saveFailure
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: AppTheme.destructive
            font.pixelSize: 12
        }

        StackLayout {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: 0

            AccountSettings {
                objectName: "accountTab"
                // The focus left with the form: the Account tab's button
                // takes it, shown, where the keyboard goes on from.
                onFormLeft: settings.placeLostFocus(accountTabButton)
            }
            ModelSettings {
                objectName: "modelsTab"
            }
        }
    }
}
