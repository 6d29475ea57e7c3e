#include "ProviderText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

// The secret part of a partial key: what a provider's "key ending in ..."
// message would show.
constexpr qsizetype secretLength = 16;
// Only this much of a text is searched: whatever lies beyond it is cut off
// afterwards anyway, so a key there cannot come through, and a huge body
// costs no time.
constexpr qsizetype searchedLength = 16 * ProviderText::maxLength;

// One way to read the text at some position as one character.
struct Reading
{
    char16_t character;
    qsizetype length;
};
using Readings = QVarLengthArray<Reading, 8>;
using Positions = QVarLengthArray<qsizetype, 8>;

// The value of one to four hexadecimal digits, nothing else (no sign, prefix or space).
std::optional<char16_t> hexValue(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 4)
        return std::nullopt;
    char16_t value = 0;
    for (const QChar digit : digits) {
        const char16_t c = digit.unicode();
        int nibble = 0;
        if (c >= u'0' && c <= u'9')
            nibble = c - u'0';
        else if (c >= u'a' && c <= u'f')
            nibble = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            nibble = c - u'A' + 10;
        else
            return std::nullopt;
        value = char16_t(value * 16 + nibble);
    }
    return value;
}

std::optional<char16_t> htmlReference(QStringView name)
{
    if (name.startsWith(u"#x") || name.startsWith(u"#X"))
        return name.size() > 2 ? hexValue(name.mid(2)) : std::nullopt;
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint value = name.mid(1).toUInt(&ok, 10);
        return ok && value <= 0xFFFF ? std::optional<char16_t>(char16_t(value)) : std::nullopt;
    }
    const struct
    {
        const char16_t *name;
        char16_t character;
    } named[] = {{u"quot", u'"'}, {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"apos", u'\''}};
    for (const auto &entry : named) {
        if (name == QStringView(entry.name))
            return entry.character;
    }
    return std::nullopt;
}

void addBackslashReadings(QStringView text, qsizetype at, Readings &readings)
{
    qsizetype runEnd = at;
    while (runEnd < text.size() && text[runEnd] == u'\\')
        ++runEnd;
    // A run of backslashes is one escaped backslash at any depth of nesting
    // ("\\" in JSON, "\\\\" in JSON inside JSON).
    for (qsizetype run = 2; run <= runEnd - at; ++run)
        readings.append({u'\\', run});
    if (runEnd == text.size())
        return;
    // The run escapes the character after it: \" \/ and \uXXXX.
    readings.append({text[runEnd].unicode(), runEnd + 1 - at});
    if ((text[runEnd] == u'u' || text[runEnd] == u'U') && runEnd + 5 <= text.size()) {
        if (const std::optional<char16_t> value = hexValue(text.mid(runEnd + 1, 4)))
            readings.append({*value, runEnd + 5 - at});
    }
}

void addPercentReadings(QStringView text, qsizetype at, Readings &readings)
{
    // %XX; %25XX and deeper for a text encoded more than once.
    for (qsizetype digits = at + 1; digits + 2 <= text.size(); digits += 2) {
        const std::optional<char16_t> value = hexValue(text.mid(digits, 2));
        if (!value)
            return;
        readings.append({*value, digits + 2 - at});
        if (*value != u'%')
            return;
    }
}

void addHtmlReadings(QStringView text, qsizetype at, Readings &readings)
{
    const qsizetype end = text.indexOf(u';', at);
    if (end < 0 || end - at > 8)
        return;
    if (const std::optional<char16_t> value = htmlReference(text.mid(at + 1, end - at - 1)))
        readings.append({*value, end + 1 - at});
}

// Every way the text at `at` can be read as one character.
Readings readingsAt(QStringView text, qsizetype at)
{
    Readings readings{{text[at].unicode(), 1}};
    switch (text[at].unicode()) {
    case u'\\':
        addBackslashReadings(text, at, readings);
        break;
    case u'%':
        addPercentReadings(text, at, readings);
        break;
    case u'&':
        addHtmlReadings(text, at, readings);
        break;
    default:
        break;
    }
    return readings;
}

// The end of the longest occurrence of `pattern` at `start`, each of its
// characters in any form; -1 when there is none. The positions reachable
// after each character are followed together, so the time stays linear in
// the pattern whatever the text holds.
qsizetype occurrenceEnd(QStringView text, qsizetype start, QStringView pattern)
{
    Positions reached{start};
    for (const QChar expected : pattern) {
        Positions next;
        for (const qsizetype at : reached) {
            if (at >= text.size())
                continue;
            for (const Reading &reading : readingsAt(text, at)) {
                if (reading.character == expected.unicode() && !next.contains(at + reading.length))
                    next.append(at + reading.length);
            }
        }
        if (next.isEmpty())
            return -1;
        reached = next;
    }
    return *std::max_element(reached.begin(), reached.end());
}

QString redacted(QStringView text, QStringView key)
{
    if (key.isEmpty())
        return text.toString();
    const QStringView patterns[] = {key, key.right(secretLength)};
    QString result;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = -1;
        for (const QStringView pattern : patterns) {
            end = occurrenceEnd(text, at, pattern);
            if (end >= 0)
                break;
        }
        if (end < 0) {
            ++at;
            continue;
        }
        result += text.mid(copied, at - copied);
        result += QLatin1String(ProviderText::keyRemoved);
        at = copied = end;
    }
    result += text.mid(copied);
    return result;
}

// One line (a body's line breaks and control characters become spaces) of
// at most maxLength characters.
QString shortened(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    text = text.simplified();
    if (text.size() <= ProviderText::maxLength)
        return text;
    qsizetype cut = ProviderText::maxLength;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace

QString ProviderText::clean(QStringView text, QStringView key)
{
    return shortened(redacted(text.left(searchedLength), key));
}

} // namespace quorvel
