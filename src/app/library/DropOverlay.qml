import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Shapes
import Quorvel

// Drawn over the library window while files are dragged over it: a dashed
// rounded frame in the accent colour with "Drop to import". It takes no
// mouse events, so the drop reaches the window underneath.
Item {
    id: overlay

    readonly property color accent: AssetColors.named("AccentColor")
    readonly property real radius: AppTheme.editionCornerRadius

    enabled: false

    Rectangle {
        anchors.fill: parent
        anchors.margins: 8
        radius: overlay.radius
        color: Qt.rgba(overlay.accent.r, overlay.accent.g, overlay.accent.b, 0.08)
    }

    // The dashed frame, stroked inside the shape's edge.
    Shape {
        id: frame
        anchors.fill: parent
        anchors.margins: 8
        readonly property real inset: 1.5
        readonly property real r: overlay.radius - inset
        readonly property real farX: width - inset
        readonly property real farY: height - inset
        ShapePath {
            strokeColor: overlay.accent
            strokeWidth: 3
            strokeStyle: ShapePath.DashLine
            // In stroke widths: 10 points drawn, 10 left out.
            dashPattern: [10 / 3, 10 / 3]
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            fillColor: "transparent"
            startX: frame.inset + frame.r
            startY: frame.inset
            PathLine { x: frame.farX - frame.r; y: frame.inset }
            PathArc { x: frame.farX; y: frame.inset + frame.r; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: frame.farX; y: frame.farY - frame.r }
            PathArc { x: frame.farX - frame.r; y: frame.farY; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: frame.inset + frame.r; y: frame.farY }
            PathArc { x: frame.inset; y: frame.farY - frame.r; radiusX: frame.r; radiusY: frame.r }
            PathLine { x: frame.inset; y: frame.inset + frame.r }
            PathArc { x: frame.inset + frame.r; y: frame.inset; radiusX: frame.r; radiusY: frame.r }
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            sourceSize: Qt.size(24, 24)
            source: Icons.source("square.and.arrow.down")
            color: overlay.accent
        }
        Label {
            objectName: "dropLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Drop to import")
            font.pixelSize: 22
            font.bold: true
            color: overlay.accent
        }
    }
}
