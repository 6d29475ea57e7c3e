import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Quorvel

// The window of one recording: the header (title with rename, date and
// duration, the toolbar, the tab bar), the player bar while the audio is on
// this computer, and the selected tab. Deleting and filing under a group
// are the owner's (the library's): the window asks through its signals.
Rectangle {
    id: recordingWindow

    property alias view: windowState
    // The library item shown; a new id starts the window afresh.
    property alias sourceId: windowState.sourceId
    property alias session: windowState.session
    // The recordings store; the shared one unless set.
    property alias manager: windowState.manager

    // The owner deletes the item (after its own confirmation).
    signal deleteRequested()
    // The owner files the item under a group ("" for none) and refreshes.
    signal assignRequested(string groupId)
    // A term was filed here; the owner's list should be read again.
    signal refreshRequested()

    implicitWidth: 900
    implicitHeight: 760
    color: Qt.rgba(canvas.r, canvas.g, canvas.b, 0.35)
    readonly property color canvas: AssetColors.named("BrandCanvas")
    readonly property var model: windowState.work
    readonly property Item tourLayer: tourOverlay

    RecordingDetailBox {
        id: windowState
        services: Services
    }
    TranscriptTabModel {
        id: transcriptState
        box: windowState
    }
    SummaryTabModel {
        id: summaryState
        box: windowState
    }
    RecordingDetailsPanelModel {
        id: detailsState
        box: windowState
        onTermAssigned: recordingWindow.refreshRequested()
    }
    RecordingToolbarModel {
        id: toolbarState
        box: windowState
    }

    // Return on the library's row: the keyboard's focus comes to the title.
    function focusContent() {
        titleText.forceActiveFocus(Qt.TabFocusReason)
    }

    Component.onCompleted: windowState.appear()
    Component.onDestruction: windowState.pausePlayback()
    onVisibleChanged: if (!visible) windowState.pausePlayback()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header.
        ColumnLayout {
            id: header
            objectName: "recordingHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 18
            Layout.bottomMargin: 18
            spacing: 10

            // The title and its rename button; the toolbar keeps the right end.
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(titleRow.implicitHeight, toolbar.implicitHeight)

                RowLayout {
                    id: titleRow
                    anchors { left: parent.left; right: toolbar.left; rightMargin: 12; top: parent.top }
                    TextEdit {
                        id: titleText
                        objectName: "headerTitle"
                        Layout.fillWidth: true
                        Layout.maximumWidth: titleMetrics.advanceWidth + 2
                        Layout.preferredHeight: Math.min(implicitHeight, 2 * 36)
                        text: windowState.headerTitle
                        readOnly: true
                        selectByMouse: true
                        // Read and selected by keyboard too, and read out.
                        activeFocusOnTab: true
                        selectByKeyboard: true
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        wrapMode: TextEdit.Wrap
                        color: palette.text
                        font.pixelSize: 26
                        font.bold: true
                        font.family: AppTheme.editionFontFamily
                        clip: true
                        FocusRing {
                            shown: titleText.activeFocus
                        }
                        TextMetrics {
                            id: titleMetrics
                            font: titleText.font
                            text: titleText.text
                        }
                    }
                    ToolButton {
                        id: renameButton
                        objectName: "renameButton"
                        visible: windowState.canRename
                        Layout.alignment: Qt.AlignTop
                        icon.source: Icons.source("pencil")
                        icon.color: palette.buttonText
                        display: AbstractButton.IconOnly
                        text: qsTr("Rename")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: qsTr("Rename")
                        onClicked: windowState.beginRename()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                RecordingToolbar {
                    id: toolbar
                    objectName: "recordingToolbar"
                    anchors { right: parent.right; top: parent.top }
                    toolbarState: toolbarState
                    details: detailsState
                    onGroupChosen: groupId => recordingWindow.assignRequested(groupId)
                    onShareRequested: shareSheet.presented = true
                    onExportRequested: exportSheet.presented = true
                    onResampleRequested: confirmResample.presented = true
                    onDeleteRequested: recordingWindow.deleteRequested()
                    onHelpRequested: {
                        tour.start()
                        tourOverlay.takeFocus()
                    }
                }
            }

            RowLayout {
                objectName: "detailsRow"
                spacing: 14
                Detail {
                    objectName: "dateLabel"
                    symbol: "calendar"
                    text: windowState.dateText
                }
                Detail {
                    objectName: "durationLabel"
                    symbol: "clock"
                    text: windowState.durationText
                }
            }

            TabBar {
                id: tabBar
                objectName: "tabBar"
                Layout.fillWidth: true
                Layout.maximumWidth: 480
                Accessible.name: qsTr("Recording")
                currentIndex: windowState.tab
                onCurrentIndexChanged: windowState.tab = currentIndex
                Repeater {
                    model: windowState.tabTitles
                    delegate: TabButton {
                        required property int index
                        required property string modelData
                        objectName: "tab" + index
                        text: modelData
                        icon.source: Icons.source(windowState.tabSymbols[index])
                        icon.color: palette.buttonText
                        icon.width: 14
                        icon.height: 14
                        // Read out by its title, checked while shown.
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        FocusRing {}
                        // The style lifts the selected tab by a few per cent,
                        // which a dark palette hardly shows.
                        Rectangle {
                            z: -0.5
                            anchors.fill: parent
                            visible: parent.checked && AppTheme.isDark
                            color: Qt.rgba(1, 1, 1, 0.16)
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }

        PlayerBar {
            id: playerBar
            objectName: "playerBar"
            Layout.fillWidth: true
            visible: windowState.audioReady
            player: windowState.player
        }

        // A tab is built anew each time it is shown; what must last across
        // switches (the transcript editor) lives in the window's state.
        Loader {
            objectName: "tabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: [summaryTab, transcriptTab, askAITab, tasksTab][windowState.tab]
        }
    }

    Component {
        id: summaryTab
        SummaryTab {
            objectName: "summaryTab"
            box: windowState
            summary: summaryState
            details: detailsState
            onGroupChosen: groupId => recordingWindow.assignRequested(groupId)
            onShareRequested: shareSheet.presented = true
            Component.onCompleted: summaryState.loadPhotos()
        }
    }
    Component {
        id: transcriptTab
        TranscriptTab {
            objectName: "transcriptTab"
            box: windowState
            tab: transcriptState
        }
    }
    Component {
        id: askAITab
        AskAITab {
            objectName: "askAITab"
            viewModel: recordingWindow.model
            tourOverlay: recordingWindow.tourLayer
        }
    }
    Component {
        id: tasksTab
        RecordingTasksTab {
            objectName: "tasksTab"
            viewModel: recordingWindow.model
            service: windowState.session ? windowState.session.actionItemService : null
        }
    }

    // The guided tour: it starts by itself in the first window a user sees
    // set up, and again from the toolbar's Help.
    RecordingTourModel {
        id: tour
        audioReady: windowState.audioReady
        onTabRequested: tab => windowState.tab = tab === "ai" ? RecordingDetailBox.AskAI : RecordingDetailBox.Summary
    }
    Connections {
        target: windowState
        function onWindowPrepared() { tour.startIfFirstTime() }
        function onSourceIdChanged() { tour.skip() }
    }

    Popup {
        id: renamePopup
        objectName: "renamePopup"
        parent: renameButton
        y: renameButton.height + 4
        visible: windowState.isRenaming
        focus: true
        onOpened: {
            titleField.forceActiveFocus()
            titleField.selectAll()
        }
        onClosed: if (windowState.isRenaming && windowState.renameError.length === 0) windowState.cancelRename()
        padding: 16
        background: Rectangle {
            radius: 10
            color: AssetColors.named("BrandSurface")
            border.width: 1
            border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }
        ColumnLayout {
            spacing: 10
            Label {
                text: qsTr("Rename recording")
                font.bold: true
            }
            TextField {
                id: titleField
                objectName: "renameField"
                Layout.preferredWidth: 280
                placeholderText: qsTr("Title")
                Accessible.name: qsTr("Title")
                text: windowState.draftTitle
                onTextEdited: windowState.draftTitle = text
                onAccepted: windowState.commitRename()
            }
            Label {
                objectName: "renameError"
                Layout.preferredWidth: 280
                visible: windowState.renameError.length > 0
                textFormat: Text.PlainText
                text: windowState.renameError
                color: AppTheme.destructive
                wrapMode: Text.Wrap
            }
            RowLayout {
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTr("Cancel")
                    onClicked: windowState.cancelRename()
                }
                Button {
                    objectName: "renameSaveButton"
                    text: qsTr("Save")
                    highlighted: true
                    enabled: windowState.canSaveRename
                    onClicked: windowState.commitRename()
                }
            }
        }
    }

    ExportSheet {
        id: exportSheet
        objectName: "exportSheet"
        box: windowState
    }

    ShareRecordingSheet {
        id: shareSheet
        objectName: "shareSheet"
        box: windowState
    }

    Alert {
        id: confirmResample
        objectName: "confirmResampleAlert"
        title: qsTr("Resample audio?")
        message: qsTr("Resampling reduces the file size but may lower the audio quality. It cannot be undone.")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Resample")
        onActionTriggered: toolbarState.startResample()
        onDismissed: presented = false
    }

    Alert {
        objectName: "fileTooLargeAlert"
        title: qsTr("File too large")
        message: qsTr("The audio file is too large for cloud transcription. Reduce its size and try again.")
        cancelTitle: qsTr("Cancel")
        actionTitle: recordingWindow.model && recordingWindow.model.hasLocalRecording ? qsTr("Reduce file size") : ""
        presented: recordingWindow.model ? recordingWindow.model.showFileTooLargeAlert : false
        onActionTriggered: toolbarState.startResample()
        onDismissed: toolbarState.dismissFileTooLarge()
    }

    Alert {
        objectName: "resampleDoneAlert"
        title: qsTr("File size reduced")
        message: qsTr("The audio file has been compressed. Please try the transcription again.")
        presented: toolbarState.resampleDone
        onDismissed: toolbarState.resampleDone = false
    }

    Alert {
        objectName: "toolbarFailureAlert"
        title: toolbarState.resampleFailure.length > 0 ? qsTr("Resampling failed") : qsTr("Could not open the text")
        message: toolbarState.resampleFailure.length > 0 ? toolbarState.resampleFailure : toolbarState.openFailure
        presented: toolbarState.resampleFailure.length > 0 || toolbarState.openFailure.length > 0
        onDismissed: toolbarState.dismissFailures()
    }

    // Above everything else, so its backdrop covers the window.
    TourOverlay {
        id: tourOverlay
        anchors.fill: parent
        tour: tour
        onFinished: recordingWindow.focusContent()
        Component.onCompleted: {
            registerTarget("title", header)
            registerTarget("tabs", tabBar)
            registerTarget("player", playerBar)
        }
    }

    // The date and the duration under the title.
    component Detail: RowLayout {
        property string symbol
        property string text
        spacing: 5
        IconImage {
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13
            sourceSize: Qt.size(13, 13)
            source: Icons.source(parent.symbol)
            color: AppTheme.secondaryText
        }
        Label {
            textFormat: Text.PlainText
            text: parent.text
            color: AppTheme.secondaryText
        }
    }
}
