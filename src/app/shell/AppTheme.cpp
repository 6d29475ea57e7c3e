/*
 * Turns a light or dark scheme into the application's palette and font, and hands the same colours
 * to QML. The apply call records the scheme in a static that all instances share, then sets the
 * palette; the event this raises passes through eventFilter, which emits paletteChanged, and
 * bindings read the colours again from the recorded scheme. Ask systemScheme before apply, while
 * the application palette is still the platform's.
 */
#include "AppTheme.h"

#include "models/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>

namespace quorvel {

namespace {

// The order of the list is the order of preference: with Quicksand and Inter asked for and only
// Inter installed, the result is Inter. With none installed it is the application's current
// family.
QString firstInstalled(std::initializer_list<const char *> families)
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : families) {
        if (installed.contains(QLatin1String(family)))
            return QString::fromLatin1(family);
    }
    return QGuiApplication::font().family();
}

bool isDarkPalette(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so 128 splits it in half: the dark window colour 0x1e1e24
    // comes out near 33, the light one 0xf6f6f9 near 248.
    return palette.color(QPalette::Window).lightness() < 128;
}

AppTheme::Scheme &appliedScheme()
{
    static AppTheme::Scheme scheme = AppTheme::Scheme::Light;
    return scheme;
}

} // namespace

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication *app = qGuiApp)
        app->installEventFilter(this);
}

QPalette AppTheme::palette(Scheme scheme)
{
    QPalette palette;
    const bool dark = scheme == Scheme::Dark;
    // fromRgb ignores the alpha byte, so these six-digit values come out opaque.
    const auto set = [&palette](QPalette::ColorRole role, QRgb color) {
        palette.setColor(role, QColor::fromRgb(color));
    };
    set(QPalette::Window, dark ? 0x1e1e24 : 0xf6f6f9);
    set(QPalette::WindowText, dark ? 0xf2f2f7 : 0x1c1c1e);
    set(QPalette::Base, dark ? 0x2a2a31 : 0xffffff);
    set(QPalette::AlternateBase, dark ? 0x25252b : 0xf2f2f6);
    set(QPalette::Text, dark ? 0xf2f2f7 : 0x1c1c1e);
    set(QPalette::PlaceholderText, dark ? 0x8e8e96 : 0x8e8e93);
    set(QPalette::Button, dark ? 0x34343c : 0xfbfbfd);
    set(QPalette::ButtonText, dark ? 0xf2f2f7 : 0x1c1c1e);
    set(QPalette::BrightText, 0xffffff);
    set(QPalette::Highlight, dark ? 0x6b73ff : 0x4f55e0);
    set(QPalette::HighlightedText, 0xffffff);
    set(QPalette::Link, dark ? 0x9ea4ff : 0x4349d1);
    set(QPalette::ToolTipBase, dark ? 0x34343c : 0xffffff);
    set(QPalette::ToolTipText, dark ? 0xf2f2f7 : 0x1c1c1e);
    set(QPalette::Light, dark ? 0x46464f : 0xffffff);
    set(QPalette::Midlight, dark ? 0x3a3a42 : 0xe9e9ee);
    set(QPalette::Mid, dark ? 0x2e2e35 : 0xc9c9d1);
    set(QPalette::Dark, dark ? 0x141418 : 0xa9a9b3);
    set(QPalette::Shadow, 0x000000);
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the calls above or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor::fromRgb(dark ? 0x6e6e76 : 0xa1a1a8));
    return palette;
}

void AppTheme::apply(Scheme scheme)
{
    // Recorded before the palette is set, because listeners to the palette change read their
    // colours through this value; the other way round they would get the old scheme's.
    appliedScheme() = scheme;
    QGuiApplication::setPalette(palette(scheme));
    const QString family = firstInstalled({"Inter"});
    // Starts from the current font, so only the family changes and the size stays.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
}

AppTheme::Scheme AppTheme::systemScheme()
{
    return isDarkPalette(QGuiApplication::palette()) ? Scheme::Dark : Scheme::Light;
}

bool AppTheme::isDark() const
{
    return appliedScheme() == Scheme::Dark;
}

QVariantMap AppTheme::paletteColors() const
{
    const QPalette colors = palette(appliedScheme());
    const struct
    {
        const char *name;
        QPalette::ColorRole role;
    } roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"placeholderText", QPalette::PlaceholderText},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
    };
    QVariantMap map;
    for (const auto &entry : roles)
        map.insert(QString::fromLatin1(entry.name), colors.color(QPalette::Active, entry.role));
    // The loop reads the active group only, so the disabled text colour needs a key of its own.
    map.insert(QStringLiteral("disabledText"), colors.color(QPalette::Disabled, QPalette::Text));
    return map;
}

QColor AppTheme::secondaryText() const
{
    return QColor::fromRgb(isDark() ? 0xa1a1aa : 0x6c6c73);
}

QColor AppTheme::tertiaryText() const
{
    return QColor::fromRgb(isDark() ? 0x78787f : 0x98989f);
}

QColor AppTheme::destructive() const
{
    return QColor::fromRgb(isDark() ? 0xff6961 : 0xd92d20);
}

QString AppTheme::defaultFontFamily() const
{
    return firstInstalled({"Inter"});
}

QString AppTheme::roundedFontFamily() const
{
    return firstInstalled({"Quicksand", "Inter"});
}

QString AppTheme::editionFontFamily() const
{
    return Theme::fontDesign() == Theme::FontDesign::rounded ? roundedFontFamily() : defaultFontFamily();
}

bool AppTheme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application also sees the events of other objects; the check lets only the
    // application's own through, so one change gives one signal.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        emit paletteChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel

#include "moc_AppTheme.cpp"
