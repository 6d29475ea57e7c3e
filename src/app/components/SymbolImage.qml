import QtQuick
import QtQuick.Controls.impl
import Quorvel

// A symbol drawn in one colour (the secondary text colour unless told), so
// it reads on light and dark backgrounds alike; sparkles stand in for a
// symbol without a picture.
IconImage {
    property string symbol
    property int size: 14

    source: Icons.source(symbol) != "" ? Icons.source(symbol) : Icons.source("sparkles")
    sourceSize: Qt.size(size, size)
    color: AppTheme.secondaryText
}
