/*
 * Answers the questions about export formats from one constant table, so a label and its file
 * extension stay together. A new format needs an entry there and a larger array size.
 */
#include "ExportFormat.h"

#include "platform/system/RawValueTable.h"

namespace quorvel {

namespace {

struct ExportFormatEntry
{
    ExportFormat value;
    const char *rawValue;
    const char *extension;
};

constexpr RawValueTable exportFormats(std::array<ExportFormatEntry, 3>{{
    {ExportFormat::pdf, "PDF", "pdf"},
    {ExportFormat::markdown, "Markdown", "md"},
    {ExportFormat::plainText, "Plain Text", "txt"},
}});

} // namespace

QString rawValue(ExportFormat format)
{
    return exportFormats.rawValue(format);
}

QString fileExtension(ExportFormat format)
{
    const ExportFormatEntry *entry = exportFormats.find(format);
    // A value without a table entry gives an empty extension instead of a null dereference.
    return entry ? QString::fromLatin1(entry->extension) : QString();
}

std::optional<ExportFormat> exportFormatFromRawValue(const QString &text)
{
    return exportFormats.fromRawValue(text);
}

const QList<ExportFormat> &allExportFormats()
{
    static const QList<ExportFormat> formats = exportFormats.allCases();
    return formats;
}

} // namespace quorvel
