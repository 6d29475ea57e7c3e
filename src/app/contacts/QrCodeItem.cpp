/*
 * Encodes a text once, when it is set, and keeps the resulting modules, so that painting only has
 * to scale and centre them.
 */
#include "app/contacts/QrCodeItem.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace quorvel {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    try {
        m_code = QrCode::encode(text);
    } catch (const AppError &error) {
        // The code of the previous text must not stay on screen, so a failure leaves an empty one.
        // m_text keeps the new text, and setting it again does not retry.
        ConsoleLog::write(QStringLiteral("No QR code drawn: ") + error.description());
        m_code = QrCode();
    }
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    if (m_code.isEmpty())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // The quiet modules count on both sides: a code of 21 modules spans 25. With a side of 110 and
    // a ratio of 1.5, 165 / 25 is rounded down to 6 device pixels, so a module is 4 units, the
    // square 100, and 5 units stay free on each side.
    const int span = m_code.size() + 2 * quietModules;
    // Whole device pixels per module when there is room for them.
    const qreal devicePixels = std::floor(side * ratio / span);
    // Below one device pixel per module the fraction is used, so the code still fits.
    const qreal module = devicePixels >= 1 ? devicePixels / ratio : side / span;
    const qreal drawn = module * span;
    const QPointF origin((width() - drawn) / 2, (height() - drawn) / 2);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(origin, QSizeF(drawn, drawn)), 5, 5);
    // Smoothing helps the rounded corners only; on the modules it could blur the shared edges.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_code.size(); ++y) {
        for (int x = 0; x < m_code.size(); ++x) {
            if (m_code.isDark(x, y))
                painter->drawRect(QRectF(origin.x() + (x + quietModules) * module,
                                         origin.y() + (y + quietModules) * module, module, module));
        }
    }
}

} // namespace quorvel

#include "moc_QrCodeItem.cpp"
