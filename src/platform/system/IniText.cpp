#include "IniText.h"

#include <QLocale>

namespace quorvel {

namespace {

bool keptInKey(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z')
        || (character >= u'0' && character <= u'9') || character == u'_' || character == u'-' || character == u'.';
}

QString hex(char16_t code, int digits)
{
    return QStringLiteral("%1").arg(uint(code), digits, 16, QLatin1Char('0')).toUpper();
}

// QSettings' key escapes: "\" for the group separator, %XX and %UXXXX for
// every other character beyond letters, digits, "_", "-" and ".".
QString escapedKey(const QString &key)
{
    QString escaped;
    for (const QChar character : key) {
        const char16_t code = character.unicode();
        if (keptInKey(code))
            escaped += character;
        else if (code == u'/')
            escaped += u'\\';
        else if (code < 0x100)
            escaped += u'%' + hex(code, 2);
        else
            escaped += QStringLiteral("%U") + hex(code, 4);
    }
    return escaped;
}

bool isHexDigit(QChar character)
{
    return character.isDigit() || (character.toLower() >= u'a' && character.toLower() <= u'f');
}

// In double quotes, so that spaces at either end, commas (a list to
// QSettings) and ";" stay as they are. A \x escape takes every hex digit
// after it: the quotes are closed and opened again before one.
QString quoted(const QString &text)
{
    QString escaped = QStringLiteral("\"");
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text[index];
        switch (character.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (character.unicode() >= 0x20 && character.unicode() != 0x7f) {
                escaped += character;
                break;
            }
            escaped += QStringLiteral("\\x") + hex(character.unicode(), 4);
            if (index + 1 < text.size() && isHexDigit(text[index + 1]))
                escaped += QStringLiteral("\"\"");
        }
    }
    return escaped + u'"';
}

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: {
        // A leading "@" marks a typed value to QSettings; "@@" is a plain "@".
        const QString text = value.toString();
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    }
}

} // namespace

QByteArray iniText(const QVariantMap &values)
{
    QString text = QStringLiteral("[General]\n");
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry)
        text += escapedKey(entry.key()) + u'=' + quoted(valueText(entry.value())) + u'\n';
    return text.toUtf8();
}

} // namespace quorvel
