import QtQuick
import QtQuick.Controls
import Quorvel

// A window of the application: Qt Quick Controls take their colours from
// here, in the light or the dark scheme. Return presses its focused button.
ApplicationWindow {
    id: appWindow

    readonly property var colors: AppTheme.paletteColors

    color: AssetColors.named("BrandCanvas")
    font.family: AppTheme.defaultFontFamily

    palette.window: colors.window
    palette.windowText: colors.windowText
    palette.base: colors.base
    palette.alternateBase: colors.alternateBase
    palette.text: colors.text
    palette.placeholderText: colors.placeholderText
    palette.button: colors.button
    palette.buttonText: colors.buttonText
    palette.brightText: colors.brightText
    palette.highlight: colors.highlight
    palette.highlightedText: colors.highlightedText
    palette.link: colors.link
    palette.toolTipBase: colors.toolTipBase
    palette.toolTipText: colors.toolTipText
    palette.light: colors.light
    palette.midlight: colors.midlight
    palette.mid: colors.mid
    palette.dark: colors.dark
    palette.shadow: colors.shadow
    palette.disabled.text: colors.disabledText
    palette.disabled.windowText: colors.disabledText
    palette.disabled.buttonText: colors.disabledText

    FocusedButtonKeys {
        window: appWindow
    }
}
