#pragma once

#include "models/Theme.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The application's light and dark palettes and the font families of the
// two font designs, shared by every view (the named colours are
// AssetColors'). A singleton in QML.
//
// Qt Quick Controls do not follow the application palette by themselves:
// AppWindow.qml binds its palette to `paletteColors`, and every view lives
// in such a window.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QVariantMap paletteColors READ paletteColors NOTIFY paletteChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY paletteChanged)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY paletteChanged)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY paletteChanged)
    Q_PROPERTY(QString defaultFontFamily READ defaultFontFamily CONSTANT)
    Q_PROPERTY(QString roundedFontFamily READ roundedFontFamily CONSTANT)
    Q_PROPERTY(QString editionFontFamily READ editionFontFamily CONSTANT)
    Q_PROPERTY(qreal editionCornerRadius READ editionCornerRadius CONSTANT)
public:
    enum class Scheme { Light, Dark };

    explicit AppTheme(QObject *parent = nullptr);

    // The palette the application uses for a scheme (Fusion style).
    static QPalette palette(Scheme scheme);
    // Chooses the scheme for the whole application and installs its palette
    // and the default font.
    static void apply(Scheme scheme);
    // Dark when the platform's own palette is dark.
    static Scheme systemScheme();

    bool isDark() const;
    // The active palette's colours by role name ("window", "windowText", ...)
    // and the disabled text colours ("disabledText", ...).
    QVariantMap paletteColors() const;
    QColor secondaryText() const;
    // Fainter than secondary: details such as a row's date line.
    QColor tertiaryText() const;
    // Buttons that delete or end something.
    QColor destructive() const;

    QString defaultFontFamily() const;
    QString roundedFontFamily() const;
    // The rounded design in the lecture edition, the default one otherwise.
    QString editionFontFamily() const;
    qreal editionCornerRadius() const { return Theme::cornerRadius(); }

signals:
    void paletteChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quorvel
