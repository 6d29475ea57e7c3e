import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The one-line progress row shown while an AI request or an extraction runs.
RowLayout {
    property string text

    spacing: 8
    BusyIndicator {
        running: true
        palette.dark: AppTheme.secondaryText
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
    }
    Label {
        textFormat: Text.PlainText
        text: parent.text
        color: AppTheme.secondaryText
    }
}
