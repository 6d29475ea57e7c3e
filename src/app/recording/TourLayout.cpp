/*
 * Places the ring and the card by arithmetic alone; cardPosition() expects a ring already grown by
 * ringRect().
 */
#include "TourLayout.h"

#include <algorithm>

namespace quorvel {

QRectF TourLayout::ringRect(const QRectF &spot)
{
    return spot.adjusted(-8, -6, 8, 6);
}

QPointF TourLayout::cardPosition(const std::optional<QRectF> &ring, const QSizeF &overlay, const QSizeF &card,
                                 Qt::Alignment fallback)
{
    // In a 1000 by 700 overlay, a 340 by 180 card lands at (330, 260) when centred and at (636,
    // 24) at the top right.
    if (!ring) {
        const QRectF area =
            QRectF(QPointF(0, 0), overlay).adjusted(fallbackInset, fallbackInset, -fallbackInset, -fallbackInset);
        qreal x = area.left() + (area.width() - card.width()) / 2;
        if (fallback & Qt::AlignLeft)
            x = area.left();
        else if (fallback & Qt::AlignRight)
            x = area.right() - card.width();
        qreal y = area.top() + (area.height() - card.height()) / 2;
        if (fallback & Qt::AlignTop)
            y = area.top();
        else if (fallback & Qt::AlignBottom)
            y = area.bottom() - card.height();
        return {x, y};
    }
    // The outer max wins in a narrow overlay: at width 360 the right-hand limit is 4, and the card
    // starts at 16.
    const qreal x = std::max(edgeMargin, std::min(ring->left(), overlay.width() - card.width() - edgeMargin));
    if (overlay.height() - ring->bottom() > roomBelow)
        return {x, ring->bottom() + gap};
    return {x, ring->top() - gap - card.height()};
}

} // namespace quorvel
