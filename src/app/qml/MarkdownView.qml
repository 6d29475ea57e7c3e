import QtQuick
import QtQuick.Controls

// A message text for reading and selecting, at the base size of 15 pt.
TextEdit {
    property string markdown

    text: markdown
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: palette.text
    selectionColor: palette.highlight
    font.pointSize: 11
}
