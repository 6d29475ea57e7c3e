#pragma once

#include "models/ExportContent.h"
#include "models/ExportData.h"
#include "models/ExportFormat.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

class QTextDocument;

namespace quorvel {

// Writes one export of a recording (PDF, Markdown or plain text) into a
// folder the caller gives, as `<base name>.<extension>` (see
// sanitizedExportFileName), and gives the file's path, or none when nothing
// was written: a failed write (logged, and its reason kept in `failure()`)
// or a stop requested through `stop`, which leaves no file behind. Each file
// is written whole (see WholeFileWriter), 0600: a failed write leaves a
// former export of the same name as it was. One thread at a time runs an
// instance; it keeps nothing between calls but the last failure. The texts written are fixed English; only the dates
// follow the user's locale.
class ExportService
{
public:
    // Page margins of the PDF, in points.
    static constexpr double pdfMargin = 50;

    explicit ExportService(QString folder, std::stop_token stop = {});

    // The PDF's styled text: the title, the details in grey, then summary,
    // transcript and analyses, each under its heading; summaries and
    // analyses are Markdown laid out as formatted text.
    std::unique_ptr<QTextDocument> makeExportAttributedString(const ExportData &data,
                                                              const ExportContent &content) const;
    // Lays `document` out on as many A4 pages (Letter where the locale
    // measures in US units) as it needs, dark text on white whatever the
    // application's palette, with real text and embedded fonts.
    std::optional<QString> exportPDF(QTextDocument &document, const QString &title) const;
    std::optional<QString> exportMarkdown(const ExportData &data, const ExportContent &content) const;
    std::optional<QString> exportPlainText(const ExportData &data, const ExportContent &content) const;

    // The documents the two text formats write, UTF-8 without a byte-order mark.
    static QString markdownDocument(const ExportData &data, const ExportContent &content);
    static QString plainTextDocument(const ExportData &data, const ExportContent &content);

    // Why the last export gave no file, for the user; empty after a success
    // or a stop.
    const QString &failure() const { return m_failure; }

private:
    QString pathFor(const QString &title, ExportFormat format) const;
    std::optional<QString> writeFile(const QByteArray &bytes, const QString &title, ExportFormat format) const;
    bool stopped() const { return m_stop.stop_requested(); }

    QString m_folder;
    std::stop_token m_stop;
    mutable QString m_failure;
};

// The base name of an export file: the ten characters / \ ? % * | " < > :
// and those that break a line or turn its direction (see oneLineName) each
// become "_", then the first 100 characters (as the reader
// sees them, not code units), then cut further so that the name with its
// extension fits 255 bytes of UTF-8; "recording_export" when nothing is left.
QString sanitizedExportFileName(const QString &title);
// The name a save dialog suggests: the title as it is with the format's
// extension, except the path separator and the characters that break a line
// or turn its direction, which become "_", cut so that it fits 255 bytes of
// UTF-8.
QString suggestedExportFileName(const QString &title, ExportFormat format);

} // namespace quorvel
