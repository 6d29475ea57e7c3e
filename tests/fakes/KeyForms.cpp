/*
 * Lists the spellings in which a key could turn up in a text and searches a text for them. of()
 * encodes both the whole key and its last 16 characters in each way, then adds masked displays of
 * the whole key. revealedIn() tries the forms in that order and answers with a form's name, so a
 * failing test can say what leaked without printing the key.
 */
#include "KeyForms.h"

#include <QUrl>

namespace quorvel::test {

namespace {

QString jsonEscaped(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\' || c == u'/')
            escaped += u'\\';
        escaped += c;
    }
    return escaped.replace(u'|', QStringLiteral("\\u007c"));
}

QString everyCharacter(const QString &text, const char *format)
{
    QString encoded;
    for (const QChar c : text)
        encoded += QString::asprintf(format, unsigned(c.unicode()));
    return encoded;
}

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString htmlEscaped(const QString &text)
{
    // The bar comes last, as toHtmlEscaped() would turn the & of its reference into &amp;.
    return text.toHtmlEscaped().replace(u'|', QStringLiteral("&#124;"));
}

QString base64(const QString &text, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

} // namespace

QList<KeyForms::Form> KeyForms::of(const QString &key)
{
    QList<Form> forms;
    // The tail is searched for by itself because a text holding just the end of the key matches no
    // form of the whole. A key of 16 characters or fewer gives the same text twice.
    const QList<std::pair<QString, QString>> parts{{QStringLiteral("key"), key},
                                                   {QStringLiteral("last 16 characters"), key.right(16)}};
    for (const auto &[part, text] : parts) {
        forms.append({part + QStringLiteral(" as is"), text});
        forms.append({part + QStringLiteral(" in upper case"), text.toUpper()});
        forms.append({part + QStringLiteral(" in lower case"), text.toLower()});
        forms.append({part + QStringLiteral(" JSON-escaped"), jsonEscaped(text)});
        forms.append({part + QStringLiteral(" as \\u escapes"), everyCharacter(text, "\\u%04X")});
        forms.append({part + QStringLiteral(" JSON in JSON"), jsonEscaped(jsonEscaped(text))});
        forms.append({part + QStringLiteral(" percent-encoded"), percentEncoded(text)});
        // A bar becomes %7C, then %257C, as the percent sign is encoded too.
        forms.append({part + QStringLiteral(" percent-encoded twice"), percentEncoded(percentEncoded(text))});
        forms.append({part + QStringLiteral(" as lower-case %xx"), everyCharacter(text, "%%%02x")});
        forms.append({part + QStringLiteral(" as percent-encoded \\u escapes"), everyCharacter(text, "%%5Cu%04X")});
        forms.append(
            {part + QStringLiteral(" as \\u escapes percent-encoded twice"), everyCharacter(text, "%%255Cu%04x")});
        forms.append(
            {part + QStringLiteral(" percent-encoded with a JSON-escaped %"), everyCharacter(text, "\\u0025%02X")});
        forms.append({part + QStringLiteral(" percent-encoded, its % JSON-escaped"),
                      percentEncoded(text).replace(u'%', QStringLiteral("\\u0025"))});
        forms.append({part + QStringLiteral(" as hexadecimal"), QString::fromLatin1(text.toUtf8().toHex())});
        forms.append({part + QStringLiteral(" as upper-case hexadecimal"),
                      QString::fromLatin1(text.toUtf8().toHex().toUpper())});
        forms.append({part + QStringLiteral(" as HTML references"), htmlEscaped(text)});
        // References may carry leading zeros, so a bar can also be written &#00124; here or
        // &#x0007C; below.
        forms.append({part + QStringLiteral(" as 5-digit decimal references"), everyCharacter(text, "&#%05u;")});
        forms.append({part + QStringLiteral(" as 8-digit decimal references"), everyCharacter(text, "&#%08u;")});
        forms.append({part + QStringLiteral(" as 5-digit hexadecimal references"), everyCharacter(text, "&#x%05X;")});
        forms.append({part + QStringLiteral(" as base64"), base64(text)});
        forms.append({part + QStringLiteral(" as base64url"),
                      base64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)});
        // A Basic header's value is base64 of "user:password": the key may
        // start at any of the three bytes of a base64 group.
        forms.append({part + QStringLiteral(" as base64 of \":<key>\""), base64(u':' + text)});
        // The 5 bytes of "user:" put the key at the third byte of a group (5 mod 3 = 2). The colon
        // alone puts it at the second, and the form below leaves it at the first.
        forms.append({part + QStringLiteral(" as base64 of \"user:<key>\""), base64(QStringLiteral("user:") + text)});
        forms.append({part + QStringLiteral(" as base64 of \"<key>:\""), base64(text + u':')});
    }
    const struct
    {
        const char *name;
        qsizetype head;
        QString mask;
        qsizetype tail;
    } maskings[] = {
        {"first 5 and last 8 characters around an ellipsis", 5, QStringLiteral("\u2026"), 8},
        {"first 12 and last 12 characters around asterisks", 12, QString(16, u'*'), 12},
        {"first 3 and last 6 characters around dots", 3, QStringLiteral("..."), 6},
        {"last 5 characters after a JSON-escaped ellipsis", 0, QStringLiteral("\\u2026"), 5},
    };
    // With 3 and 6 characters shown, "abcdefghijkl" becomes "abc...ghijkl". The mask has a fixed
    // length, whatever the number of characters it hides.
    for (const auto &masking : maskings) {
        forms.append({QStringLiteral("key masked, ") + QLatin1String(masking.name) + QStringLiteral(" shown"),
                      key.left(masking.head) + masking.mask + key.right(masking.tail)});
    }
    return forms;
}

QString KeyForms::revealedIn(const QString &text, const QString &key)
{
    for (const Form &form : of(key)) {
        // The search is case-sensitive, which is why upper and lower case have forms of their own.
        // The key must not be empty, since every text contains an empty string.
        if (text.contains(form.text))
            return form.name;
    }
    // A null string means that no form was found.
    return QString();
}

} // namespace quorvel::test
