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
    writer.setResolution(72);
    QPainter painter(&writer);
    ASSERT_TRUE(painter.isActive()) << path.toStdString();
    for (int page = 0; page < pages; ++page) {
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
    ink.fillRect(20, 20, 160, 12, Qt::black);
    ink.end();
    writePdf(path, pages, [&](QPainter &painter, int) { painter.drawImage(QRectF(40, 40, 400, 560), scan); });
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

} // namespace quorvel::test
