/*
 * Turns a recording's data into Markdown, plain text or PDF and puts the result in the folder
 * given at construction. The two text formats are built as one string and go straight to
 * writeFile. A PDF first needs the document of makeExportAttributedString, which exportPDF then
 * paints into memory. All three formats meet in writeFile, which names the file and writes it. A
 * stop request is looked at before and after the write and before each page, and it leaves
 * m_failure empty, unlike a failed export.
 */
#include "ExportService.h"

#include "models/LibraryDateFormat.h"
#include "models/StructuredResult.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/OneLineName.h"
#include "platform/system/WholeFileWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

namespace quorvel {

namespace {

constexpr int maxBaseNameCharacters = 100;
// The longest extension (".pdf") taken from the 255 bytes a file name may have.
constexpr int maxBaseNameBytes = 255 - 4;
const QString fallbackBaseName = QStringLiteral("recording_export");
const QString rule = QString(40, u'-');

// The ends of the characters a reader sees (grapheme clusters): an emoji
// with its modifiers, or a letter with its combining marks, is one.
QList<qsizetype> characterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // For "ab" the finder gives 1, then 2, then -1, which ends the loop. The start, 0, is not
    // listed, so the size of the list is the number of characters.
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    return ends;
}

qsizetype characterCount(const QString &text)
{
    return characterEnds(text).size();
}

// The longest start of `text` of at most `characters` characters and
// `bytes` bytes of UTF-8, never cutting a character.
QString leadingCharacters(const QString &text, qsizetype characters, qsizetype bytes)
{
    qsizetype end = 0;
    for (qsizetype next : characterEnds(text)) {
        // The count is tested before it drops, so a limit of 2 lets two characters through and
        // stops at the third. The bytes are those of the whole start up to `next`: with a limit of
        // 3, "éé" measures 2 and then 4, and only the first "é" stays.
        if (characters-- == 0 || text.first(next).toUtf8().size() > bytes)
            break;
        end = next;
    }
    return text.first(end);
}

// Works on its own copy and swaps one code unit for one, so the length does not change.
QString replaced(QString text, const QString &characters)
{
    for (QChar &character : text) {
        if (characters.contains(character))
            character = u'_';
    }
    return text;
}

// Inside a double-quoted front-matter value.
QString quotedValue(QString text)
{
    // Backslashes go first: done later, this would double the ones the next replacements add, and
    // an escaped quote would end the value early.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return u'"' + text + u'"';
}

// In UTC, so the text does not depend on the computer's time zone: 14:30 at two hours ahead of UTC
// is written as 12:30 with a Z.
QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QPageSize pageSizeForLocale()
{
    // Only the US system is compared, so the British imperial one gets A4 like the metric one.
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

// Keeps the family of the application's font and sets only size, weight and colour.
QTextCharFormat textFormat(double points, QFont::Weight weight, const QColor &color)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(color);
    return format;
}

// Paper is white whatever the application's theme: text, list marks and
// links are drawn in dark colours.
const QColor ink = Qt::black;
const QColor linkInk(0x1a, 0x4d, 0xb3);

// The layout takes the colour of what has no text colour of its own, such as list marks, from the
// palette it is drawn with.
QPalette paperPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Link, linkInk);
    palette.setColor(QPalette::Base, Qt::white);
    return palette;
}

// HTML takes the colour of its links from the application's palette as it
// is read in: text from `start` to `end` gets the paper's colours instead.
void inkForPaper(QTextDocument &document, int start, int end)
{
    // Works on whole blocks: the first is the one that contains `start`, and the last is the last
    // that begins before `end`. An empty block right at `end` is left out, as it has no text to
    // colour.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            QTextCursor cursor(&document);
            cursor.setPosition(piece.position());
            cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            QTextCharFormat colour;
            colour.setForeground(piece.charFormat().isAnchor() ? linkInk : ink);
            // Merging changes the colour alone; weight, size and link target stay as the HTML set
            // them.
            cursor.mergeCharFormat(colour);
        }
    }
}

// The edition that exports: the lecture edition's files name it.
QString productName()
{
    return Environment::current().appInfo().productName();
}

// An analysis as the recording's window shows it: a structured result as
// its list, any other analysis as its text.
QString readableContent(const ExportData::Analysis &analysis, StructuredResult::Form form)
{
    return StructuredResult::readableText(analysis.type, analysis.content, form, analysis.writtenAt);
}

// A title as a file name: one line, read in the order it is stored.
QString fileNameFrom(const QString &title, const QString &forbidden)
{
    return replaced(oneLineName(title, u'_'), forbidden);
}

} // namespace

QString sanitizedExportFileName(const QString &title)
{
    static const QString forbidden = QStringLiteral("/\\?%*|\"<>:");
    // Replacing comes before cutting, so the limits measure the final name. Whichever limit is met
    // first decides: text of three-byte characters stops at 83 of them (249 bytes), since 84 would
    // take 252 of the 251 allowed.
    const QString name = leadingCharacters(fileNameFrom(title, forbidden), maxBaseNameCharacters, maxBaseNameBytes);
    // Tested after the cut, because a first character longer than the byte limit leaves nothing
    // either.
    return name.isEmpty() ? fallbackBaseName : name;
}

QString suggestedExportFileName(const QString &title, ExportFormat format)
{
    const QString extension = u'.' + fileExtension(format);
    // The character limit is the title's count of code units, and a character has at least one, so
    // in practice the bytes decide: ".pdf" leaves 251 of them for the title.
    return leadingCharacters(fileNameFrom(title, QStringLiteral("/")), title.size(), 255 - extension.toUtf8().size())
        + extension;
}

ExportService::ExportService(QString folder, std::stop_token stop)
    : m_folder(std::move(folder))
    , m_stop(std::move(stop))
{
}

QString ExportService::pathFor(const QString &title, ExportFormat format) const
{
    // Depends on title and format alone, so exporting a recording again under the same title aims
    // at the same file.
    return QDir(m_folder).filePath(sanitizedExportFileName(title) + u'.' + fileExtension(format));
}

QString ExportService::markdownDocument(const ExportData &data, const ExportContent &content)
{
    QString text;
    // Front matter is recognised only at the very start of a file, so it comes before the heading.
    // The title is free text and therefore quoted.
    if (content.includeMetadata) {
        text += QStringLiteral("---\n");
        text += QStringLiteral("title: ") + quotedValue(data.title) + u'\n';
        text += QStringLiteral("date: ") + isoDate(data.date) + u'\n';
        text += QStringLiteral("duration: ") + formatExportDuration(data) + u'\n';
        text += QStringLiteral("source: ") + productName() + u'\n';
        text += QStringLiteral("---\n\n");
    }
    text += QStringLiteral("# ") + data.title + QStringLiteral("\n\n");
    // A part without a value is left out together with its heading, here and in the other formats.
    if (const std::optional<QString> summary = data.writtenSummary(content))
        text += QStringLiteral("## Summary\n\n") + *summary + QStringLiteral("\n\n");
    if (const std::optional<QString> transcript = data.writtenTranscription(content))
        text += QStringLiteral("## Transcription\n\n") + *transcript + QStringLiteral("\n\n");
    for (const ExportData::Analysis &analysis : data.writtenAnalyses(content))
        text += QStringLiteral("## ") + rawValue(analysis.type) + QStringLiteral("\n\n")
            + readableContent(analysis, StructuredResult::Form::markdown) + QStringLiteral("\n\n");
    // Each part above ends with a blank line, and this rule relies on it: directly below a line of
    // text, "---" would make that text a heading.
    text += QStringLiteral("---\n*Exported from ") + productName() + QStringLiteral("*\n");
    return text;
}

QString ExportService::plainTextDocument(const ExportData &data, const ExportContent &content)
{
    // Underlines count the characters before upper-casing, which may
    // lengthen a text ("ß" becomes "SS").
    const auto section = [](const QString &heading, const QString &body) {
        return heading.toUpper() + u'\n' + QString(characterCount(heading), u'-') + u'\n' + body
            + QStringLiteral("\n\n");
    };
    QString text = data.title.toUpper() + u'\n' + QString(characterCount(data.title), u'=') + QStringLiteral("\n\n");
    if (content.includeMetadata) {
        text += QStringLiteral("Date: ") + formatLongDateTime(data.date) + u'\n';
        text += QStringLiteral("Duration: ") + formatExportDuration(data) + u'\n';
        text += u'\n' + rule + QStringLiteral("\n\n");
    }
    if (const std::optional<QString> summary = data.writtenSummary(content))
        text += section(QStringLiteral("Summary"), *summary);
    if (const std::optional<QString> transcript = data.writtenTranscription(content))
        text += section(QStringLiteral("Transcription"), *transcript);
    for (const ExportData::Analysis &analysis : data.writtenAnalyses(content))
        text += section(rawValue(analysis.type), readableContent(analysis, StructuredResult::Form::plainText));
    text += rule + QStringLiteral("\nExported from ") + productName() + u'\n';
    return text;
}

std::optional<QString> ExportService::exportMarkdown(const ExportData &data, const ExportContent &content) const
{
    return writeFile(markdownDocument(data, content).toUtf8(), data.title, ExportFormat::markdown);
}

std::optional<QString> ExportService::exportPlainText(const ExportData &data, const ExportContent &content) const
{
    return writeFile(plainTextDocument(data, content).toUtf8(), data.title, ExportFormat::plainText);
}

std::optional<QString> ExportService::writeFile(const QByteArray &bytes, const QString &title,
                                                ExportFormat format) const
{
    // Cleared first, so that a return for a stop carries no reason from an earlier export. The
    // member is mutable because the exports are const.
    m_failure.clear();
    if (stopped())
        return std::nullopt;
    const QString path = pathFor(title, format);
    try {
        // Only an AppError becomes a failure with a reason; any other exception passes on to the
        // caller.
        WholeFileWriter::writeFile(path, bytes, WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &error) {
        m_failure = error.description();
        ConsoleLog::write(QStringLiteral("Failed to save export file: ") + m_failure);
        return std::nullopt;
    }
    // The write itself is not interrupted. A stop that came meanwhile removes the finished file,
    // so that the caller gets neither a path nor a new file.
    if (stopped()) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

std::unique_ptr<QTextDocument> ExportService::makeExportAttributedString(const ExportData &data,
                                                                         const ExportContent &content) const
{
    const QTextCharFormat title = textFormat(24, QFont::Bold, ink);
    const QTextCharFormat heading = textFormat(18, QFont::DemiBold, ink);
    const QTextCharFormat body = textFormat(12, QFont::Normal, ink);
    const QTextCharFormat details = textFormat(10, QFont::Normal, QColor(128, 128, 128));

    auto document = std::make_unique<QTextDocument>();
    // The PDF's margins come from the page layout in exportPDF; a margin here would be added to
    // them.
    document->setDocumentMargin(0);
    document->setDefaultFont(body.font());
    QTextCursor cursor(document.get());
    // Line breaks start plain paragraphs, so that what follows a list or a
    // heading of an analysis is never part of it.
    const auto text = [&](const QString &line, const QTextCharFormat &format, int breaks) {
        cursor.insertText(line, format);
        // One break puts the next text on the following line; two leave an empty paragraph in
        // between.
        for (int index = 0; index < breaks; ++index)
            cursor.insertBlock(QTextBlockFormat(), format);
    };
    const auto markdownSection = [&](const QString &name, const QString &markdown) {
        text(name, heading, 1);
        // Taken after the heading, so that only the inserted HTML is recoloured.
        const int start = cursor.position();
        // The heading's line break left its large, bold format on the cursor.
        cursor.setCharFormat(body);
        cursor.insertHtml(MarkdownRenderer::toHtml(markdown));
        inkForPaper(*document, start, cursor.position());
        text(QString(), body, 2);
    };

    text(data.title, title, 2);
    if (content.includeMetadata)
        text(QStringLiteral("Date: ") + formatLongDateTime(data.date) + QStringLiteral(" | Duration: ")
                 + formatExportDuration(data),
             details, 2);
    if (const std::optional<QString> summary = data.writtenSummary(content))
        markdownSection(QStringLiteral("Summary"), *summary);
    if (const std::optional<QString> transcript = data.writtenTranscription(content)) {
        text(QStringLiteral("Transcription"), heading, 1);
        // Inserted as plain text, unlike the Markdown sections: a "#" or "*" in a transcript stays
        // a character, and its line feeds start new paragraphs.
        text(*transcript, body, 2);
    }
    for (const ExportData::Analysis &analysis : data.writtenAnalyses(content))
        markdownSection(rawValue(analysis.type), readableContent(analysis, StructuredResult::Form::markdown));
    return document;
}

std::optional<QString> ExportService::exportPDF(QTextDocument &document, const QString &title) const
{
    m_failure.clear();
    if (stopped())
        return std::nullopt;
    // Made in memory and then written whole: QPdfWriter says nothing of a
    // write that failed on its device.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    bool complete = false;
    {
        // This inner block ends the painter and then the writer before the buffer's bytes are used
        // below.
        QPdfWriter writer(&pdf);
        writer.setPageSize(pageSizeForLocale());
        writer.setPageMargins(QMarginsF(pdfMargin, pdfMargin, pdfMargin, pdfMargin), QPageLayout::Point);
        writer.setTitle(title);
        writer.setCreator(productName());
        QPainter painter;
        // When painting cannot begin, `complete` stays false and the export is reported as failed.
        if (painter.begin(&writer)) {
            // Laid out for the writer's resolution, cut into pages of its
            // printable area; a line is never split between two pages.
            document.documentLayout()->setPaintDevice(&writer);
            // A4 is 595 by 842 points, so margins of 50 leave 495 by 742, given here in the
            // writer's pixels.
            const QSizeF page = writer.pageLayout().paintRectPixels(writer.resolution()).size();
            // Must come before the pages are counted, since the page height decides where the text
            // is cut.
            document.setPageSize(page);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = paperPalette();
            const int pages = document.pageCount();
            for (int index = 0; index < pages && !stopped(); ++index) {
                // The writer starts with a page open; a new one before the first would leave a
                // blank page in front.
                if (index > 0)
                    writer.newPage();
                // The document is one tall strip of pages. With a height of 1000, index 2 shows
                // the band from 2000 to 3000, moved up by 2000 to the top of the paper.
                const QRectF shown(QPointF(0, index * page.height()), page);
                painter.save();
                painter.translate(0, -shown.top());
                // Set after the move, so it is in the document's coordinates, as is the context's
                // clip, which lets the layout pass over blocks outside the band.
                painter.setClipRect(shown);
                context.clip = shown;
                document.documentLayout()->draw(&painter, context);
                // Takes back the move and the clip, which would otherwise add up from page to
                // page.
                painter.restore();
            }
            // end() stands first so that it runs after a stop too; it finishes the PDF and tells
            // whether that worked.
            complete = painter.end() && !stopped();
        }
    }
    // Asked before `complete`, which a stop also leaves false: a stopped export is not logged as a
    // failure.
    if (stopped())
        return std::nullopt;
    if (!complete || pdf.data().isEmpty()) {
        m_failure = QStringLiteral("the PDF could not be made");
        ConsoleLog::write(QStringLiteral("Failed to save export file: ") + m_failure);
        return std::nullopt;
    }
    return writeFile(pdf.data(), title, ExportFormat::pdf);
}

} // namespace quorvel
