#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The kinds of file a recording is exported to, in the order the export
// sheet offers them. The raw value is also the picker's label.
enum class ExportFormat { pdf, markdown, plainText };

// "PDF", "Markdown", "Plain Text".
QString rawValue(ExportFormat format);
// "pdf", "md", "txt".
QString fileExtension(ExportFormat format);
// Exact match only.
std::optional<ExportFormat> exportFormatFromRawValue(const QString &text);
const QList<ExportFormat> &allExportFormats();

} // namespace quorvel
