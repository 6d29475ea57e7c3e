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
    return text.toHtmlEscaped().replace(u'|', QStringLiteral("&#124;"));
}

} // namespace

QList<KeyForms::Form> KeyForms::of(const QString &key)
{
    QList<Form> forms;
    const QList<std::pair<QString, QString>> parts{{QStringLiteral("key"), key},
                                                   {QStringLiteral("last 16 characters"), key.right(16)}};
    for (const auto &[part, text] : parts) {
        forms.append({part + QStringLiteral(" as is"), text});
        forms.append({part + QStringLiteral(" JSON-escaped"), jsonEscaped(text)});
        forms.append({part + QStringLiteral(" as \\u escapes"), everyCharacter(text, "\\u%04X")});
        forms.append({part + QStringLiteral(" JSON in JSON"), jsonEscaped(jsonEscaped(text))});
        forms.append({part + QStringLiteral(" percent-encoded"), percentEncoded(text)});
        forms.append({part + QStringLiteral(" percent-encoded twice"), percentEncoded(percentEncoded(text))});
        forms.append({part + QStringLiteral(" as lower-case %xx"), everyCharacter(text, "%%%02x")});
        forms.append({part + QStringLiteral(" as HTML references"), htmlEscaped(text)});
    }
    return forms;
}

QString KeyForms::revealedIn(const QString &text, const QString &key)
{
    for (const Form &form : of(key)) {
        if (text.contains(form.text))
            return form.name;
    }
    return QString();
}

} // namespace quorvel::test
