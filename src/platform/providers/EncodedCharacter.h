#pragma once

#include <QStringView>
#include <QVarLengthArray>

namespace quorvel {

// The ways one character may be written in a text a provider echoes: as
// itself; JSON-escaped (\" \/ \uXXXX, with a run of backslashes for JSON
// inside JSON); percent-encoded (%7C, %257C when encoded twice, and so on,
// also with the percent sign JSON-escaped: \u00257C); as an HTML character
// reference (&#124; &#x7C; with any leading zeros, &quot;); a JSON escape
// whose backslashes are percent-encoded or written as references (%5Cu007C,
// %255Cu007C); and, for a printable ASCII character, as its two hexadecimal
// digits in either case (7c, 7C: a text written as hexadecimal). Nesting is
// bounded, so reading one character costs a bounded time however long a run
// of escapes is.
class EncodedCharacter
{
public:
    struct Reading
    {
        char16_t character;
        qsizetype length;
    };
    using Readings = QVarLengthArray<Reading, 8>;

    // Every way the text at `at` (a valid position) can be read as one
    // character; the character as it stands comes first.
    static Readings readingsAt(QStringView text, qsizetype at);
};

} // namespace quorvel
