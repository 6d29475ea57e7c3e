import QtQuick
import QtQuick.Controls
import Quorvel

// Every Markdown text of the application: read-only, selectable and
// copyable (Ctrl+C, or the context menu). The text is shown as safe HTML:
// nothing in it loads or runs, and a click opens only web and mail links.
// A stop of the Tab chain, selected by keyboard as by mouse; the Menu key and
// Shift+F10 open the context menu. A screen reader reads the text as a
// read-only field named `accessibleName`.
TextEdit {
    id: markdownView

    property alias markdown: markdownState.markdown
    // The body text size; headings scale from it.
    property real bodySize: 15
    // What a screen reader calls the text ("Summary", "Answer").
    property string accessibleName: qsTr("Text")

    readOnly: true
    selectByMouse: true
    persistentSelection: true
    activeFocusOnTab: true
    selectByKeyboard: true
    Accessible.role: Accessible.EditableText
    Accessible.readOnly: true
    Accessible.name: accessibleName
    Accessible.description: getText(0, length)
    Keys.onMenuPressed: contextMenu.popup(markdownView, markdownView.cursorRectangle.x, markdownView.cursorRectangle.y)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier) {
            contextMenu.popup(markdownView, markdownView.cursorRectangle.x, markdownView.cursorRectangle.y)
            event.accepted = true
        }
    }
    textFormat: TextEdit.RichText
    wrapMode: TextEdit.Wrap
    text: markdownState.html
    color: palette.text
    selectionColor: palette.highlight
    selectedTextColor: palette.highlightedText
    font.pixelSize: bodySize
    onLinkActivated: link => markdownState.openLink(link)

    MarkdownViewModel {
        id: markdownState
    }

    HoverHandler {
        cursorShape: markdownView.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }

    FocusRing {
        anchors.margins: -4
        shown: markdownView.activeFocus
    }

    Menu {
        id: contextMenu
        MenuItem {
            text: qsTr("Copy")
            enabled: markdownView.selectedText.length > 0
            onTriggered: markdownView.copy()
        }
        MenuItem {
            text: qsTr("Select All")
            onTriggered: markdownView.selectAll()
        }
    }
}
