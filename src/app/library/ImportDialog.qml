import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Quorvel

// The importer: a folder's audio, video, PDF and text files and subfolders under a location
// field. A path typed or pasted there is taken with Return or "Open": a
// folder is shown, a file is imported. Click chooses a file (Ctrl or Shift
// adds more), a double click opens a folder or imports a file. It opens
// where the last import was (ImportDialogModel).
Dialog {
    id: importer

    // The importer's state (tests and screenshots reach it here).
    property alias view: importerState
    property var chosen: []

    // The files to import; the importer has closed.
    signal filesChosen(var urls)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(680, parent ? parent.width - 80 : 680)
    height: Math.min(480, parent ? parent.height - 80 : 480)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    title: qsTr("Import")

    ImportDialogModel {
        id: importerState
        onFolderChanged: {
            location.text = folderPath
            importer.chosen = []
        }
    }

    onAboutToShow: {
        importerState.start()
        location.text = importerState.folderPath
        importer.chosen = []
        location.forceActiveFocus()
    }

    function finish(urls) {
        importerState.remember(urls)
        close()
        filesChosen(urls)
    }

    // Files chosen in the list, as a typed path is: only regular files.
    function finishChosen(urls) {
        const files = importerState.takeChosen(urls)
        if (files.length > 0)
            finish(files)
    }

    // "Open": the location field when it was edited, else the chosen files.
    function openChosen() {
        if (location.text !== importerState.folderPath) {
            const files = importerState.take(location.text)
            if (files.length > 0)
                finish(files)
        } else if (chosen.length > 0) {
            finishChosen(chosen)
        }
    }

    function choose(url, adding) {
        if (!adding) {
            chosen = [url]
            return
        }
        const rest = chosen.filter(other => String(other) !== String(url))
        chosen = rest.length === chosen.length ? chosen.concat([url]) : rest
    }

    function isChosen(url) {
        return chosen.some(other => String(other) === String(url))
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppTheme.isDark ? 0.45 : 0.25)
    }
    background: Rectangle {
        radius: 12
        color: AssetColors.named("BrandSurface")
        border.width: 1
        border.color: Qt.rgba(palette.text.r, palette.text.g, palette.text.b, 0.12)
    }

    header: ColumnLayout {
        spacing: 10
        Label {
            Layout.topMargin: 16
            Layout.leftMargin: 18
            textFormat: Text.PlainText
            text: importer.title
            font.pixelSize: 15
            font.bold: true
        }
        RowLayout {
            Layout.leftMargin: 14
            Layout.rightMargin: 18
            spacing: 6
            SymbolButton {
                objectName: "importUpButton"
                symbol: "arrow.up.circle.fill"
                symbolSize: 18
                toolTip: qsTr("Enclosing folder")
                onClicked: importerState.goUp()
            }
            TextField {
                id: location
                objectName: "importLocationField"
                Accessible.name: qsTr("Location")
                Layout.fillWidth: true
                selectByMouse: true
                placeholderText: qsTr("Type or paste a folder or file path")
                onAccepted: importer.openChosen()
            }
        }
        Label {
            objectName: "importProblem"
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.fillWidth: true
            visible: importerState.problem.length > 0
            textFormat: Text.PlainText
            text: importerState.problem
            color: AppTheme.destructive
            wrapMode: Text.Wrap
            font.pixelSize: 12
        }
    }

    contentItem: ListView {
        id: list
        objectName: "importList"
        clip: true
        topMargin: 6
        bottomMargin: 6
        leftMargin: 10
        rightMargin: 10
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: FolderListModel {
            folder: importerState.folder
            // Audio; video, imported as its sound; PDF, text and Markdown
            // documents, imported as study documents.
            nameFilters: ["*.m4a", "*.mp3", "*.wav", "*.mp4", "*.mov", "*.mkv", "*.webm", "*.pdf", "*.txt", "*.md",
                          "*.M4A", "*.MP3", "*.WAV", "*.MP4", "*.MOV", "*.MKV", "*.WEBM", "*.PDF", "*.TXT", "*.MD"]
            showDirsFirst: true
            showDotAndDotDot: false
            sortCaseSensitive: false
        }
        delegate: ItemDelegate {
            id: entry
            required property string fileName
            required property url fileUrl
            required property bool fileIsDir

            width: ListView.view.width - 20
            leftPadding: 8
            text: fileName
            highlighted: importer.isChosen(fileUrl)
            palette.highlight: AssetColors.named("BrandActionFill")
            // A file's name is shown as it is (the style's label would format it).
            contentItem: RowLayout {
                spacing: entry.spacing
                IconImage {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    sourceSize: Qt.size(16, 16)
                    source: Icons.source(entry.fileIsDir ? "folder"
                                         : /\.(pdf|txt|md)$/i.test(entry.fileName) ? "doc.text" : "waveform")
                    color: entry.fileIsDir ? AssetColors.named("AccentColor") : entry.palette.text
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: entry.text
                    font: entry.font
                    elide: Text.ElideRight
                    color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: mouse => {
                    if (!entry.fileIsDir)
                        importer.choose(entry.fileUrl, (mouse.modifiers & (Qt.ControlModifier | Qt.ShiftModifier)) !== 0)
                }
                onDoubleClicked: entry.fileIsDir ? importerState.folder = entry.fileUrl : importer.finishChosen([entry.fileUrl])
            }
        }
        Label {
            anchors.centerIn: parent
            visible: list.count === 0
            text: qsTr("No audio, video or document files in this folder")
            color: AppTheme.secondaryText
        }
    }

    footer: RowLayout {
        spacing: 10
        Label {
            Layout.leftMargin: 18
            Layout.fillWidth: true
            text: qsTr("Audio, video, PDF and text files")
            color: AppTheme.secondaryText
            font.pixelSize: 12
        }
        Button {
            objectName: "importCancelButton"
            Layout.topMargin: 12
            Layout.bottomMargin: 14
            text: qsTr("Cancel")
            onClicked: importer.close()
        }
        ProminentButton {
            objectName: "importOpenButton"
            Layout.topMargin: 12
            Layout.bottomMargin: 14
            Layout.rightMargin: 18
            text: qsTr("Open")
            enabled: importer.chosen.length > 0 || location.text !== importerState.folderPath
            onClicked: importer.openChosen()
        }
    }
}
