/*
 * Looks up a shared colour by name: the edition picks one of two fixed tables, and the window
 * colour of the application palette picks the light or dark variant at each call.
 */
#include "AssetColors.h"

#include "models/Edition.h"

#include <QGuiApplication>
#include <QHash>
#include <QPalette>

namespace quorvel {

namespace {

struct Variants
{
    QColor light;
    QColor dark;
};

// Meeting edition in blue, lecture edition in violet.
const QHash<QString, Variants> &meetingColors()
{
    static const QHash<QString, Variants> table = {
        {QStringLiteral("AccentColor"), {QColor(0x25, 0x63, 0xeb), QColor(0x5b, 0x8c, 0xff)}},
        {QStringLiteral("BrandActionFill"), {QColor(0x1d, 0x4e, 0xd8), QColor(0x3b, 0x6e, 0xf5)}},
        {QStringLiteral("BrandCanvas"), {QColor(0xf5, 0xf7, 0xfb), QColor(0x16, 0x18, 0x1d)}},
        {QStringLiteral("BrandSurface"), {QColor(0xff, 0xff, 0xff), QColor(0x1f, 0x22, 0x29)}},
        {QStringLiteral("BrandSurfaceTint"), {QColor(0xe8, 0xee, 0xfc), QColor(0x26, 0x30, 0x47)}},
    };
    return table;
}

// Has the same keys as the meeting table; a name added to one table only would give an invalid
// colour in the other edition.
const QHash<QString, Variants> &lectureColors()
{
    static const QHash<QString, Variants> table = {
        {QStringLiteral("AccentColor"), {QColor(0x7c, 0x3a, 0xed), QColor(0xa7, 0x8b, 0xfa)}},
        {QStringLiteral("BrandActionFill"), {QColor(0x6d, 0x28, 0xd9), QColor(0x8b, 0x5c, 0xf6)}},
        {QStringLiteral("BrandCanvas"), {QColor(0xf7, 0xf5, 0xfb), QColor(0x18, 0x16, 0x1d)}},
        {QStringLiteral("BrandSurface"), {QColor(0xff, 0xff, 0xff), QColor(0x22, 0x1f, 0x29)}},
        {QStringLiteral("BrandSurfaceTint"), {QColor(0xef, 0xe8, 0xfc), QColor(0x2e, 0x26, 0x40)}},
    };
    return table;
}

bool paletteIsDark()
{
    // The same midpoint as isDarkPalette in AppTheme, so both turn dark for the same window
    // colour.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

AssetColors::AssetColors(QObject *parent)
    : QObject(parent)
{
}

QColor AssetColors::named(const QString &name)
{
    const auto &table = isLectureEdition() ? lectureColors() : meetingColors();
    const auto entry = table.constFind(name);
    if (entry == table.constEnd())
        return {};
    // AccentColor in the lecture edition gives 0xa78bfa while the window colour is dark and
    // 0x7c3aed while it is light.
    return paletteIsDark() ? entry->dark : entry->light;
}

} // namespace quorvel

#include "moc_AssetColors.cpp"
