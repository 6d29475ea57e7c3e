import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The Summary tab: the details panel, the summary (or why there is none),
// and the photos saved with the recording.
ScrollView {
    id: summaryTab

    required property RecordingDetailBox box
    required property SummaryTabModel summary
    required property RecordingDetailsPanelModel details

    signal groupChosen(string groupId)
    signal shareRequested()

    contentWidth: availableWidth

    ColumnLayout {
        x: Math.max(0, (summaryTab.availableWidth - width) / 2)
        width: Math.min(summaryTab.availableWidth, 760)
        spacing: 24

        RecordingDetailsPanel {
            objectName: "detailsPanel"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 28
            details: summaryTab.details
            onGroupChosen: groupId => summaryTab.groupChosen(groupId)
            onShareRequested: summaryTab.shareRequested()
        }

        MarkdownView {
            objectName: "summaryText"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            visible: summaryTab.summary.block === SummaryTabModel.Summary
            markdown: summaryTab.summary.summaryText
            bodySize: 15
            accessibleName: qsTr("Summary")
        }

        RowLayout {
            objectName: "writingSummary"
            Layout.leftMargin: 28
            visible: summaryTab.summary.block === SummaryTabModel.Writing
            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: parent.visible
            }
            Label {
                text: qsTr("Writing summary…")
                color: AppTheme.secondaryText
            }
        }

        ContentUnavailable {
            objectName: "noSummary"
            Layout.fillWidth: true
            visible: summaryTab.summary.block === SummaryTabModel.NoSummary
            title: qsTr("No summary yet")
            symbol: "text.alignleft"
            description: summaryTab.summary.noSummaryDescription
        }

        ColumnLayout {
            objectName: "summaryNotTranscribed"
            Layout.fillWidth: true
            visible: summaryTab.summary.block === SummaryTabModel.NotTranscribed
            spacing: 14
            ContentUnavailable {
                Layout.fillWidth: true
                title: summaryTab.summary.notTranscribedTitle
                symbol: summaryTab.box.isDocument ? "doc.text" : "waveform"
                description: summaryTab.summary.notTranscribedDescription
            }
            TranscriptionControls {
                Layout.alignment: Qt.AlignHCenter
                box: summaryTab.box
            }
        }

        PhotoStrip {
            objectName: "photoStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            visible: summaryTab.summary.photos.length > 0
            photos: summaryTab.summary.photos
        }

        Item {
            Layout.preferredHeight: 4
        }
    }
}
