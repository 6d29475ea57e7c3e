import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// One message of a recording's chat: the analysis it is (for the AI's
// analyses), its text as Markdown or, for an "Action Items" reply that
// reads as JSON, the list of items, and its actions: open in its own window,
// edit, copy, share and delete (edit and delete only for its author). Edits and
// deletions go to the chat; the bubble shows what the chat hands it.
Rectangle {
    id: bubble

    // The list the message belongs to; its roles fill the fields below.
    property ChatMessageListModel list
    property string messageId
    property string messageText
    property bool isAI
    property string header
    property string headerIcon
    property string modelName
    property bool canExpand
    property bool canEdit
    property string contentKind: "markdown"
    property var actionItems: []
    property bool isStreaming
    // What the bubble says of an answer that is not stored yet; empty for none.
    property string unsavedNote
    // The start of a long message that is laid out at first, and how much of
    // it that leaves out (the list's roles): megabytes of text laid out at
    // once would hold the window. "Show more" lays out the next part.
    property string shownText: messageText
    property int hiddenLength: 0
    property int moreShown: 0
    readonly property int stillHidden: Math.max(0, hiddenLength - moreShown)
    readonly property string laidOutText: moreShown > 0 ? messageText.substring(0, shownText.length + moreShown)
                                                        : shownText

    // Open-in-window is offered only where the owner allows it.
    property bool expandable: true
    property bool isEditing: false
    property string draft
    property string errorText

    signal expandRequested()
    signal deleted()

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: isAI ? AssetColors.named("BrandSurface")
                : Qt.rgba(surfaceTint.r, surfaceTint.g, surfaceTint.b, 0.6)
    readonly property color surfaceTint: AssetColors.named("BrandSurfaceTint")

    onMessageTextChanged: if (isStreaming) streamingText.follow(messageText)

    Connections {
        target: bubble.list
        function onDeleted(id) { if (id === bubble.messageId) bubble.deleted() }
        function onFailed(id, text) { if (id === bubble.messageId) bubble.errorText = text }
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 6

        RowLayout {
            objectName: "bubbleHeader"
            visible: bubble.header.length > 0
            spacing: 6
            SymbolImage {
                symbol: bubble.headerIcon
                size: 13
                color: AssetColors.named("AccentColor")
            }
            Label {
                textFormat: Text.PlainText
                text: bubble.header
                font.pointSize: 8.5
                font.weight: Font.DemiBold
                color: AssetColors.named("AccentColor")
            }
        }

        MarkdownView {
            objectName: "bubbleText"
            Layout.fillWidth: true
            visible: !bubble.isEditing && !bubble.isStreaming && bubble.contentKind !== "actionItems"
            markdown: bubble.isStreaming ? "" : bubble.laidOutText
            accessibleName: bubble.isAI ? qsTr("Answer") : qsTr("Your message")
        }
        RowLayout {
            objectName: "moreOfTheMessage"
            Layout.fillWidth: true
            visible: !bubble.isEditing && !bubble.isStreaming && bubble.contentKind !== "actionItems"
                     && bubble.stillHidden > 0
            spacing: 10
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: qsTr("%n more characters of this message are not shown.", "", bubble.stillHidden)
                wrapMode: Text.Wrap
                font.pointSize: 8.5
                font.italic: true
                color: AppTheme.tertiaryText
            }
            Button {
                objectName: "showMoreButton"
                text: qsTr("Show more")
                // As much again as the first part.
                onClicked: bubble.moreShown += Math.max(bubble.shownText.length, 1)
            }
        }
        // A reply while it streams: each piece is appended, so only the
        // last lines are laid out again, however long the reply grows.
        TextEdit {
            id: streamingText
            objectName: "streamingText"
            property string shown

            function follow(full) {
                if (shown.length > 0 && full.startsWith(shown))
                    insert(length, full.substring(shown.length))
                else
                    text = full
                shown = full
            }

            Layout.fillWidth: true
            visible: bubble.isStreaming
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: true
            selectByKeyboard: true
            Accessible.role: Accessible.EditableText
            Accessible.readOnly: true
            Accessible.name: qsTr("Answer so far")
            Accessible.description: text
            wrapMode: TextEdit.Wrap
            color: palette.text
            font.pointSize: 11
            Component.onCompleted: if (bubble.isStreaming) follow(bubble.messageText)
        }
        ActionItemsMessageView {
            Layout.fillWidth: true
            visible: !bubble.isEditing && bubble.contentKind === "actionItems"
            items: bubble.actionItems
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            visible: bubble.isEditing
            contentWidth: availableWidth
            TextArea {
                objectName: "bubbleEditor"
                Accessible.name: qsTr("Message")
                text: bubble.draft
                onTextChanged: bubble.draft = text
                wrapMode: TextEdit.Wrap
                font.pointSize: 10.5
                padding: 4
                background: Rectangle {
                    radius: 8
                    color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.06)
                }
            }
        }
        RowLayout {
            visible: bubble.isEditing
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                text: qsTr("Cancel")
                onClicked: bubble.isEditing = false
            }
            Button {
                objectName: "saveButton"
                text: qsTr("Save")
                highlighted: true
                palette.highlight: AssetColors.named("BrandActionFill")
                onClicked: {
                    bubble.isEditing = false
                    bubble.list.saveEdit(bubble.messageId, bubble.draft)
                }
            }
        }

        Label {
            objectName: "unsavedNote"
            Layout.fillWidth: true
            visible: bubble.unsavedNote.length > 0
            textFormat: Text.PlainText
            text: bubble.unsavedNote
            wrapMode: Text.Wrap
            font.pointSize: 8.5
            font.italic: true
            color: AppTheme.tertiaryText
        }

        RowLayout {
            objectName: "actionRow"
            Layout.fillWidth: true
            visible: !bubble.isStreaming
            spacing: 12
            Label {
                visible: bubble.isAI && bubble.modelName.length > 0
                textFormat: Text.PlainText
                text: bubble.modelName
                font.pointSize: 7.5
                color: AppTheme.tertiaryText
            }
            Item { Layout.fillWidth: true }
            SymbolButton {
                objectName: "expandButton"
                visible: bubble.expandable && bubble.canExpand
                symbol: "arrow.up.left.and.arrow.down.right"
                toolTip: qsTr("Open in its own window")
                onClicked: bubble.expandRequested()
            }
            SymbolButton {
                objectName: "editButton"
                visible: bubble.canEdit
                symbol: "pencil"
                toolTip: qsTr("Edit")
                onClicked: {
                    bubble.draft = bubble.messageText
                    bubble.isEditing = true
                }
            }
            SymbolButton {
                objectName: "copyButton"
                symbol: "doc.on.doc"
                toolTip: qsTr("Copy")
                onClicked: bubble.list.copyText(bubble.messageId)
            }
            ShareMenu {
                objectName: "shareButton"
                sharedText: bubble.messageText
                onCopyRequested: bubble.list.copyText(bubble.messageId)
            }
            SymbolButton {
                objectName: "deleteButton"
                visible: bubble.canEdit
                symbol: "trash"
                toolTip: qsTr("Delete")
                onClicked: confirmDelete.presented = true
            }
        }
    }

    Alert {
        id: confirmDelete
        title: qsTr("Delete this message?")
        cancelTitle: qsTr("Cancel")
        actionTitle: qsTr("Delete")
        onActionTriggered: bubble.list.deleteMessage(bubble.messageId)
        onDismissed: presented = false
    }
    Alert {
        title: qsTr("Something went wrong")
        message: bubble.errorText
        presented: bubble.errorText.length > 0
        onDismissed: bubble.errorText = ""
    }
}
