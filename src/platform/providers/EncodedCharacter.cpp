#include "EncodedCharacter.h"

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

using Reading = EncodedCharacter::Reading;
using Readings = EncodedCharacter::Readings;

// Bounds of nesting, far beyond what a serializer or a proxy writes.
constexpr int maxPercentLevels = 8;
constexpr int maxBackslashes = 32;
constexpr qsizetype maxReferenceLength = 32; // between '&' and ';'

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The value of `digits` in `base`, nothing else (no sign, prefix or space),
// when it is one UTF-16 code unit.
std::optional<char16_t> numberValue(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    for (const QChar digit : digits) {
        const int nibble = digitValue(digit.unicode());
        if (nibble < 0 || nibble >= base)
            return std::nullopt;
        value = value * char32_t(base) + char32_t(nibble);
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return char16_t(value);
}

std::optional<char16_t> htmlReference(QStringView name)
{
    if (name.startsWith(u"#x") || name.startsWith(u"#X"))
        return numberValue(name.mid(2), 16);
    if (name.startsWith(u'#'))
        return numberValue(name.mid(1), 10);
    const struct
    {
        const char16_t *name;
        char16_t character;
    } named[] = {{u"quot", u'"'},  {u"amp", u'&'},         {u"lt", u'<'},       {u"gt", u'>'},
                 {u"apos", u'\''}, {u"hellip", u'\u2026'}, {u"bull", u'\u2022'}};
    for (const auto &entry : named) {
        if (name == QStringView(entry.name))
            return entry.character;
    }
    return std::nullopt;
}

// The percent-encodings whose first digit is at `digits`, after a percent
// sign at `at` written as itself or escaped (\u0025 in JSON).
void addPercentReadings(QStringView text, qsizetype at, qsizetype digits, Readings &readings)
{
    // %XX; %25XX and deeper for a text encoded more than once.
    for (int level = 0; level < maxPercentLevels && digits + 2 <= text.size(); ++level, digits += 2) {
        const std::optional<char16_t> value = numberValue(text.mid(digits, 2), 16);
        if (!value)
            return;
        readings.append({*value, digits + 2 - at});
        if (*value != u'%')
            return;
    }
}

void addHtmlReadings(QStringView text, qsizetype at, Readings &readings)
{
    const QStringView rest = text.mid(at + 1, maxReferenceLength);
    const qsizetype end = rest.indexOf(u';');
    if (end < 0)
        return;
    if (const std::optional<char16_t> value = htmlReference(rest.left(end)))
        readings.append({*value, end + 2});
}

// The readings of one character that is no JSON escape.
Readings plainReadings(QStringView text, qsizetype at)
{
    Readings readings{{text[at].unicode(), 1}};
    if (text[at] == u'%')
        addPercentReadings(text, at, at + 1, readings);
    else if (text[at] == u'&')
        addHtmlReadings(text, at, readings);
    return readings;
}

// The length of a backslash at `at`, as itself or encoded; 0 when there is none.
qsizetype backslashLength(QStringView text, qsizetype at)
{
    for (const Reading &reading : plainReadings(text, at)) {
        if (reading.character == u'\\')
            return reading.length;
    }
    return 0;
}

void addEscapeReadings(QStringView text, qsizetype at, Readings &readings)
{
    // A run of backslashes is one escaped backslash at any depth of nesting
    // ("\\" in JSON, "\\\\" in JSON inside JSON).
    qsizetype runEnd = at;
    for (int count = 1; count <= maxBackslashes && runEnd < text.size(); ++count) {
        const qsizetype length = backslashLength(text, runEnd);
        if (length == 0)
            break;
        runEnd += length;
        if (count >= 2)
            readings.append({u'\\', runEnd - at});
    }
    if (runEnd == text.size())
        return;
    // The run escapes the character after it: \" \/ and \uXXXX.
    for (const Reading &escaped : plainReadings(text, runEnd)) {
        const qsizetype end = runEnd + escaped.length;
        readings.append({escaped.character, end - at});
        if ((escaped.character == u'u' || escaped.character == u'U') && end + 4 <= text.size()) {
            const std::optional<char16_t> value = numberValue(text.mid(end, 4), 16);
            if (value)
                readings.append({*value, end + 4 - at});
            if (value == u'%')
                addPercentReadings(text, at, end + 4, readings);
        }
    }
}

// A character of the hexadecimal form of a text: two hexadecimal digits of
// a printable ASCII character, in upper or lower case.
void addHexadecimalReading(QStringView text, qsizetype at, Readings &readings)
{
    const std::optional<char16_t> value = numberValue(text.mid(at, 2), 16);
    if (text.size() - at >= 2 && value && *value > u' ' && *value < 0x7F)
        readings.append({*value, 2});
}

} // namespace

EncodedCharacter::Readings EncodedCharacter::readingsAt(QStringView text, qsizetype at)
{
    Readings readings = plainReadings(text, at);
    addHexadecimalReading(text, at, readings);
    if (std::any_of(readings.begin(), readings.end(),
                    [](const Reading &reading) { return reading.character == u'\\'; }))
        addEscapeReadings(text, at, readings);
    return readings;
}

} // namespace quorvel
