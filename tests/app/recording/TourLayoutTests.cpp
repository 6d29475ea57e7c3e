/*
 * Checks the pure geometry of TourLayout with fixed numbers: the ring drawn around a spot, and
 * where a card goes beside that ring or, with no ring, at a fallback alignment in the overlay.
 */
#include "app/recording/TourLayout.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TourLayoutTest, TheRingGrowsTheSpotBy8And6)
{
    // The margin counts on both sides, so x goes from 100 to 92 while the width grows by 16, from
    // 200 to 216.
    EXPECT_EQ(TourLayout::ringRect(QRectF(100, 50, 200, 40)), QRectF(92, 44, 216, 52));
}

TEST(TourLayoutTest, TheCardStandsBesideItsRingOrAtItsFallback)
{
    const QSizeF card(340, 120);
    // The gap to the ring is 12: a ring ending at 140 puts the card at 152, and one starting at
    // 500 puts it at 500 - 12 - 120 = 368. Sideways the limit is 1000 - 340 - 16 = 644.
    const struct
    {
        const char *what;
        std::optional<QRectF> ring;
        QSizeF overlay;
        Qt::Alignment fallback;
        QPointF expected;
    } cases[] = {
        {"room below: under the ring", QRectF(100, 100, 200, 40), {1000, 800}, Qt::AlignCenter, {100, 152}},
        {"exactly 230 below: above", QRectF(100, 500, 200, 70), {1000, 800}, Qt::AlignCenter, {100, 368}},
        {"230.5 below: under", QRectF(100, 500, 200, 69.5), {1000, 800}, Qt::AlignCenter, {100, 581.5}},
        {"ring left of 16: card at 16", QRectF(4, 100, 100, 40), {1000, 800}, Qt::AlignCenter, {16, 152}},
        {"ring near the right edge", QRectF(900, 100, 80, 40), {1000, 800}, Qt::AlignCenter, {644, 152}},
        {"narrow overlay: 16 wins", QRectF(200, 100, 50, 40), {360, 800}, Qt::AlignCenter, {16, 152}},
        {"no ring, centre", std::nullopt, {1000, 800}, Qt::AlignCenter, {330, 340}},
        {"no ring, bottom", std::nullopt, {1000, 800}, Qt::AlignBottom | Qt::AlignHCenter, {330, 656}},
        {"no ring, top trailing", std::nullopt, {1000, 800}, Qt::AlignTop | Qt::AlignRight, {636, 24}},
        {"no ring, top leading", std::nullopt, {1000, 800}, Qt::AlignTop | Qt::AlignLeft, {24, 24}},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(TourLayout::cardPosition(entry.ring, entry.overlay, card, entry.fallback), entry.expected)
            << entry.what;
}

} // namespace
} // namespace quorvel
