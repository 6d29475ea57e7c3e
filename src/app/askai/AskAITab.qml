import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The "Ask AI" tab of the recording window: the edition's analysis chips,
// the chat's messages (every one but the transcript, oldest first, a reply
// shown while it streams), and the composer: the "Analyze" menu, the context
// and photo popovers, the question field and the send button. The list
// stays at the bottom while a reply streams unless the user scrolled up.
Item {
    id: tab

    // The recording's RecordingWork.
    property QtObject viewModel
    // The transcript; null while the recording has none.
    property var transcript: viewModel ? viewModel.transcriptionText : null
    // The window's TourOverlay, if any: the tab registers "chips" and "composer" with it.
    property Item tourOverlay
    property alias view: tabState

    readonly property real columnWidth: Math.min(760, messageList.width - 56)

    AskAITabModel {
        id: tabState
        viewModel: tab.viewModel
        transcript: tab.transcript
    }

    Component.onCompleted: {
        tabState.loadPhotos()
        registerTourTargets()
    }
    onTourOverlayChanged: registerTourTargets()
    function registerTourTargets() {
        if (!tourOverlay)
            return
        tourOverlay.registerTarget("chips", messageList.headerItem ? messageList.headerItem.chipsItem : null)
        tourOverlay.registerTarget("composer", composer)
    }

    Connections {
        target: messageList
        function onHeaderItemChanged() { tab.registerTourTargets() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: messageList
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 16
            model: tabState.messages
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            // Follows the newest text unless the user scrolled away from the end.
            property bool pinned: true
            onMovementEnded: pinned = atYEnd
            onContentHeightChanged: if (pinned) Qt.callLater(positionViewAtEnd)
            onCountChanged: if (pinned) Qt.callLater(positionViewAtEnd)

            header: Item {
                property alias chipsItem: chips
                width: messageList.width
                height: headerColumn.implicitHeight + 28 + 16
                ColumnLayout {
                    id: headerColumn
                    x: (messageList.width - tab.columnWidth) / 2
                    y: 28
                    width: tab.columnWidth
                    spacing: 16
                    AnalysisChips {
                        id: chips
                        objectName: "analysisChips"
                        Layout.fillWidth: true
                        visible: tabState.hasTranscript
                        chips: tabState.chips
                        busy: tabState.busy
                        onChosen: title => tabState.runAnalysis(title)
                    }
                    ColumnLayout {
                        objectName: "emptyState"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 220
                        visible: messageList.count === 0 && !tabState.busy
                        spacing: 8
                        Item { Layout.fillHeight: true }
                        SymbolImage {
                            Layout.alignment: Qt.AlignHCenter
                            symbol: "sparkles"
                            size: 40
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: qsTr("Ask anything")
                            font.pointSize: 14
                            font.bold: true
                        }
                        Label {
                            objectName: "emptyStateText"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: tabState.hasTranscript
                                  ? qsTr("Run an analysis from the menu below or type a question.")
                                  : qsTr("Transcribe the recording first, then ask questions or run an analysis.")
                            color: AppTheme.secondaryText
                        }
                        Item { Layout.fillHeight: true }
                    }
                }
            }

            delegate: Item {
                id: row
                required property int index
                required property string messageId
                required property string messageText
                required property bool isAI
                required property string header
                required property string headerIcon
                required property string modelName
                required property bool canExpand
                required property bool canEdit
                required property string contentKind
                required property var actionItems
                required property bool isStreaming
                required property string unsavedNote
                required property string shownText
                required property int hiddenLength
                width: messageList.width
                height: bubble.implicitHeight
                MessageBubble {
                    id: bubble
                    x: (messageList.width - tab.columnWidth) / 2
                    width: tab.columnWidth
                    list: tabState.messages
                    messageId: row.messageId
                    messageText: row.messageText
                    isAI: row.isAI
                    header: row.header
                    headerIcon: row.headerIcon
                    modelName: row.modelName
                    canExpand: row.canExpand
                    canEdit: row.canEdit
                    contentKind: row.contentKind
                    actionItems: row.actionItems
                    isStreaming: row.isStreaming
                    unsavedNote: row.unsavedNote
                    shownText: row.shownText
                    hiddenLength: row.hiddenLength
                    onExpandRequested: tabState.openMessageWindow(row.messageId)
                }
            }

            footer: Item {
                width: messageList.width
                height: tabState.busy && !tabState.messages.isStreaming ? 28 + 16 + 28 : 28
                ThinkingRow {
                    objectName: "thinkingRow"
                    x: (messageList.width - tab.columnWidth) / 2
                    y: 16
                    visible: tabState.busy && !tabState.messages.isStreaming
                    text: qsTr("Thinking…")
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
        }

        // After a question or an analysis failed because the chosen model's
        // service is not set up while another is: one click asks again with
        // a model of the service that is set up (the card above says why).
        RowLayout {
            objectName: "offerRow"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 10
            visible: tabState.offeredModel.length > 0 && !tabState.busy
            spacing: 10
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: AppTheme.secondaryText
                text: qsTr("The chosen model's service is not set up.")
            }
            Button {
                objectName: "offerButton"
                text: qsTr("Ask again with %1").arg(tabState.offeredModel)
                Accessible.name: text
                onClicked: tabState.askAgainWithOfferedModel()
            }
        }

        RowLayout {
            id: composer
            objectName: "composer"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            Button {
                id: analyzeButton
                objectName: "analyzeButton"
                text: qsTr("Analyze")
                flat: true
                icon.source: Icons.source("wand.and.stars")
                icon.width: 16
                icon.height: 16
                icon.color: enabled ? palette.buttonText : palette.disabled.buttonText
                enabled: tabState.hasTranscript && !tabState.busy
                onClicked: analyzeMenu.open()
                Menu {
                    id: analyzeMenu
                    objectName: "analyzeMenu"
                    y: -implicitHeight
                    Instantiator {
                        model: tabState.menuEntries
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.title
                            icon.source: Icons.source(modelData.icon)
                            onTriggered: tabState.runAnalysis(modelData.title)
                        }
                        onObjectAdded: (index, item) => analyzeMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => analyzeMenu.removeItem(item)
                    }
                }
            }
            SymbolButton {
                objectName: "contextButton"
                symbol: tabState.contextText.length === 0 ? "text.bubble" : "text.bubble.fill"
                symbolSize: 18
                toolTip: qsTr("Add context for the AI")
                onClicked: contextPopover.open()
                ContextPopover {
                    id: contextPopover
                    tab: tabState
                    y: -implicitHeight - 8
                }
            }
            SymbolButton {
                objectName: "photosButton"
                symbol: tabState.photoCount === 0 ? "photo" : "photo.stack.fill"
                symbolSize: 18
                toolTip: qsTr("Photos sent with your requests")
                onClicked: photosPopover.open()
                PhotosPopover {
                    id: photosPopover
                    tab: tabState
                    y: -implicitHeight - 8
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.maximumHeight: 4 * 18 + 20
                TextArea {
                    id: questionField
                    objectName: "questionField"
                    placeholderText: qsTr("Ask about this recording…")
                    Accessible.name: qsTr("Question")
                    // Tab moves on, as out of any field; a tab character has
                    // no place in a question.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    text: tabState.question
                    onTextChanged: tabState.question = text
                    enabled: tabState.hasTranscript
                    wrapMode: TextEdit.Wrap
                    padding: 10
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.07)
                    }
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            tabState.sendQuestion()
                    }
                }
            }
            BusyIndicator {
                objectName: "workingIndicator"
                visible: tabState.busy
                running: visible
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                ToolTip.visible: visible && hovered
                ToolTip.text: qsTr("The AI is working…")
            }
            SymbolButton {
                objectName: "sendButton"
                visible: !tabState.busy
                symbol: "arrow.up.circle.fill"
                symbolSize: 26
                tint: AssetColors.named("AccentColor")
                enabled: tabState.canSend
                opacity: enabled ? 1 : 0.4
                toolTip: qsTr("Send (↩)")
                onClicked: tabState.sendQuestion()
            }
        }
    }

    Alert {
        objectName: "questionFailedAlert"
        title: qsTr("Something went wrong")
        message: tabState.errorText
        presented: tabState.errorText.length > 0
        onDismissed: tabState.errorText = ""
    }
}
