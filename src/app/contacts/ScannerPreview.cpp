/*
 * Repaints whenever its scanner announces a new frame, and reads that frame from the scanner at
 * paint time instead of keeping a copy.
 */
#include "app/contacts/ScannerPreview.h"

#include <QPainter>

namespace quorvel {

ScannerPreview::ScannerPreview(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void ScannerPreview::setScanner(QrScannerModel *scanner)
{
    if (scanner == m_scanner)
        return;
    if (m_scanner)
        m_scanner->disconnect(this);
    m_scanner = scanner;
    if (scanner)
        connect(scanner, &QrScannerModel::frameChanged, this, [this] { update(); });
    emit scannerChanged();
    // The new scanner may already hold a frame, or none, so the old picture is replaced at once.
    update();
}

void ScannerPreview::paint(QPainter *painter)
{
    if (!m_scanner || m_scanner->frame().isNull())
        return;
    const QImage &frame = m_scanner->frame();
    // Scaled to cover the item: a 640x480 frame in a 300x300 item becomes 400x300 and starts at x
    // = -50, losing 50 units on the left and on the right.
    const QSizeF filled = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(),
                        filled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, frame);
}

} // namespace quorvel

#include "moc_ScannerPreview.cpp"
