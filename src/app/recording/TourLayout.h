#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>

namespace quorvel {

// Where the guided tour draws its spotlight ring and its card. Pure
// functions, in the overlay's own coordinates.
class TourLayout
{
public:
    static constexpr qreal cardWidth = 340;
    static constexpr qreal edgeMargin = 16;
    static constexpr qreal fallbackInset = 24;
    static constexpr qreal gap = 12;
    // A card goes below its ring only when more than this is free there.
    static constexpr qreal roomBelow = 230;

    // The element's bounds grown by 8 left and right and 6 above and below.
    static QRectF ringRect(const QRectF &spot);
    // The card's top-left corner. With a ring: below it when more than
    // roomBelow is free under it, else above it, 12 away either way, and
    // starting at the ring's left edge but kept 16 inside the overlay's
    // right and (winning) left edges. Without one: at `fallback` inside the
    // overlay inset by 24.
    static QPointF cardPosition(const std::optional<QRectF> &ring, const QSizeF &overlay, const QSizeF &card,
                                Qt::Alignment fallback);
};

} // namespace quorvel
