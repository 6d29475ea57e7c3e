#pragma once

#include "app/recording/RecordingDetailPart.h"

#include "models/ExportContent.h"
#include "models/ExportData.h"
#include "models/ExportFormat.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <stop_token>

#include <qcorotask.h>

namespace quorvel {

// The export sheet of the recording window (ExportSheet.qml): the
// format, the sections, the file made off the main thread, then the copy
// to where the user saves it. The data is gathered from the window's view
// model when the sheet opens and never changes while it is open.
//
// Generated files live in a folder of the sheet's own (0700, files 0600)
// and go once copied, when the save is cancelled, and when the sheet
// closes; a generation still running then stops and leaves nothing. A save
// writes beside the target and renames over it (see WholeFileWriter), so an
// existing file is replaced whole or kept byte for byte. A generation that
// failed says so and why; a save that failed says only why ("“minutes.pdf”
// could not be saved: No space left on device"): the file was made, and
// telling the user it was not would send them after the wrong fault. Main
// thread only.
class ExportSheetModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList formats READ formats CONSTANT)
    Q_PROPERTY(int format READ format WRITE setFormat NOTIFY contentChanged)
    Q_PROPERTY(bool includeTranscription READ includeTranscription WRITE setIncludeTranscription NOTIFY contentChanged)
    Q_PROPERTY(bool includeSummary READ includeSummary WRITE setIncludeSummary NOTIFY contentChanged)
    Q_PROPERTY(bool includeAnalyses READ includeAnalyses WRITE setIncludeAnalyses NOTIFY contentChanged)
    Q_PROPERTY(bool includeMetadata READ includeMetadata WRITE setIncludeMetadata NOTIFY contentChanged)
    Q_PROPERTY(bool hasTranscription READ hasTranscription NOTIFY dataChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY dataChanged)
    Q_PROPERTY(bool hasAnalyses READ hasAnalyses NOTIFY dataChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY contentChanged)
public:
    explicit ExportSheetModel(QObject *parent = nullptr);
    ~ExportSheetModel() override;

    // "PDF", "Markdown", "Plain Text", shown as they are.
    static QStringList formats();
    int format() const { return int(m_format); }
    void setFormat(int format);
    bool includeTranscription() const { return m_content.includeTranscription; }
    void setIncludeTranscription(bool include);
    bool includeSummary() const { return m_content.includeSummary; }
    void setIncludeSummary(bool include);
    bool includeAnalyses() const { return m_content.includeAnalyses; }
    void setIncludeAnalyses(bool include);
    bool includeMetadata() const { return m_content.includeMetadata; }
    void setIncludeMetadata(bool include);
    // A section without content has its switch disabled (still on).
    bool hasTranscription() const { return m_data.transcription.has_value(); }
    bool hasSummary() const { return m_data.summary.has_value(); }
    bool hasAnalyses() const { return !m_data.analyses.isEmpty(); }
    bool isExporting() const { return m_isExporting; }
    bool failed() const { return !m_failure.isEmpty(); }
    // What failed and why (a full disk, a folder that cannot be written),
    // shown in the sheet; empty when nothing failed.
    QString failure() const { return m_failure; }
    // The title with the format's extension (see suggestedExportFileName).
    QString suggestedFileName() const;
    const ExportData &exportData() const { return m_data; }
    // The file waiting to be saved, empty when there is none.
    QString generatedFile() const { return m_generatedFile; }

    // The sheet opens: the window's recording as it is now, PDF and every
    // section, no failure.
    Q_INVOKABLE void open();
    // "Export…": makes the file off the main thread; `fileReady` follows,
    // or `failed`.
    Q_INVOKABLE void startExport();
    // Copies the made file to `target`; `finished` follows, or `failed`.
    Q_INVOKABLE void save(const QUrl &target);
    // The save dialog was closed without a choice: back to the sheet.
    Q_INVOKABLE void cancelSave();
    // The sheet closes ("Cancel", Escape, a finished save): a running
    // generation stops, and every file made for it goes.
    Q_INVOKABLE void close();

signals:
    void contentChanged();
    void dataChanged();
    void stateChanged();
    // A file was made: ask where to save it.
    void fileReady();
    // The file was saved: the sheet closes.
    void finished();

private:
    void setExporting(bool exporting);
    void setFailure(const QString &failure);
    // The sheet's text for a failed generation, then the reason on a line
    // of its own.
    static QString generationFailureText(const QString &reason);
    void setContent(bool ExportContent::*field, bool include);
    void dropGeneratedFile();
    QCoro::Task<> generate(std::shared_ptr<QTemporaryDir> folder, std::stop_token stop, ExportFormat format,
                           ExportData data, ExportContent content);
    QCoro::Task<> copy(std::shared_ptr<QTemporaryDir> folder, QString file, QString target);

    ExportData m_data;
    ExportFormat m_format = ExportFormat::pdf;
    ExportContent m_content;
    bool m_isExporting = false;
    QString m_failure;
    // Shared with the work under way, which removes the folder when it ends
    // after the sheet has let it go.
    std::shared_ptr<QTemporaryDir> m_folder;
    std::stop_source m_stop;
    QString m_generatedFile;
};

} // namespace quorvel
