import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The one-line progress row shown while an AI request or an extraction runs.
// Its indicator turns only while the row is on screen: a running indicator
// keeps the window drawing frames even when hidden.
RowLayout {
    property string text

    spacing: 8
    BusyIndicator {
        running: visible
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
