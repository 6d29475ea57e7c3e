import QtQuick
import QtQuick.Controls
import Quorvel

// Every Markdown text of the application: read-only, selectable and
// copyable (Ctrl+C, or the context menu). The text is shown as safe HTML:
// nothing in it loads or runs, and a click opens only web and mail links.
TextEdit {
    id: markdownView

    property alias markdown: markdownState.markdown
    // The body text size; headings scale from it.
    property real bodySize: 15

    readOnly: true
    selectByMouse: true
    persistentSelection: true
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
