#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The named colours the views share ("AccentColor", "BrandActionFill",
// "BrandCanvas", "BrandSurface", "BrandSurfaceTint"): one value per edition,
// each in a light and a dark variant that follows the application palette.
class AssetColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AssetColors(QObject *parent = nullptr);

    // The colour for `name` in the running edition and palette; an invalid
    // colour for a name not in the table.
    Q_INVOKABLE static QColor named(const QString &name);
};

} // namespace quorvel
