/*
 * Produces PDFs in two ways: text and picture pages are painted through QPdfWriter by a shared
 * page loop, while the oversized one is assembled byte by byte and saved with the plain file
 * writer. Failed opens are reported with ASSERT_TRUE, which returns only from the helper it stands
 * in; the calling test keeps running unless it checks for fatal failures itself.
 */
#include "DocumentFixtures.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace quorvel::test {

namespace {

// Runs `drawPage` once per page of a new A4 PDF at `path`.
template<typename DrawPage>
void writePdf(const QString &path, int pages, DrawPage drawPage)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one PDF point, so the callers' rectangles are in
    // points.
    writer.setResolution(72);
    QPainter painter(&writer);
    ASSERT_TRUE(painter.isActive()) << path.toStdString();
    for (int page = 0; page < pages; ++page) {
        // The writer begins with a page already open, so three pages take two newPage() calls.
        if (page > 0)
            writer.newPage();
        drawPage(painter, page);
    }
}

} // namespace

void writeTextPdf(const QString &path, const QStringList &pageTexts)
{
    writePdf(path, int(pageTexts.size()), [&](QPainter &painter, int page) {
        // DejaVu Sans: Qt writes Inter's punctuation into a PDF without its text (":" and "=" read as nothing).
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QRectF(40, 40, 500, 700), Qt::TextWordWrap, pageTexts[page]);
    });
}

void writeScannedPdf(const QString &path, int pages)
{
    QImage scan(200, 280, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter ink(&scan);
    // A black bar stands in for a line of writing: visible ink, but no characters to extract.
    ink.fillRect(20, 20, 160, 12, Qt::black);
    ink.end();
    writePdf(path, pages, [&](QPainter &painter, int) { painter.drawImage(QRectF(40, 40, 400, 560), scan); });
}

void writeTextBombPdf(const QString &path, int inflatedMegabytes)
{
    // Lines of words on the page (text off the page is dropped by readers).
    QByteArray operators("BT /F1 10 Tf\n");
    for (int line = 0; operators.size() < 1'000'000; ++line)
        operators += "1 0 0 1 40 " + QByteArray::number(40 + line % 70 * 10)
            + " Tm (Osmosis moves water across the membrane) Tj\n";
    operators += "ET\n";
    const QByteArray stream = qCompress(operators, 9).mid(4); // the zlib stream, without Qt's length prefix
    QByteArray contents;
    // Each repeat costs six bytes in the file but makes a reader run the whole stream again: 100
    // repeats are 600 bytes for about 100 MB of operators.
    for (int copy = 0; copy < inflatedMegabytes; ++copy)
        contents += "5 0 R ";
    // The order fixes the object numbers: the first entry becomes object 1, and references such as
    // "5 0 R" rely on it.
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents ["
            + contents + "] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream
            + "\nendstream",
    };
    QByteArray pdf("%PDF-1.4\n");
    QByteArray offsets;
    int number = 0;
    for (const QByteArray &object : objects) {
        // Taken before the object is appended, so it is the object's start: the first follows the
        // 9-byte header and gets 0000000009. Each entry must be exactly 20 bytes long.
        offsets += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The table counts the free entry 0 as well, so five objects give a size of 6.
    pdf += "xref\n0 " + QByteArray::number(number + 1) + "\n0000000000 65535 f \n" + offsets;
    pdf += "trailer\n<< /Size " + QByteArray::number(number + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    writeFileBytes(path, pdf);
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace quorvel::test
