// The PDF reader child's output as the app reads it, in whatever pieces the
// pipe gives: progress lines, then the text or a failure; what breaks the
// format or passes the limit is refused before it is kept.

#include "services/PdfTextOutput.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quorvel;

namespace {

using State = PdfTextOutput::State;

TEST(PdfTextOutputTest, OutputReadsTheSameInAnyPiecesAndStaysWithinItsLimit)
{
    // The text itself contains a line that looks like progress. After the text header everything
    // belongs to the body, so that line must not be reported as a step.
    const QByteArray read = PdfTextOutput::progressLine(1, 2) + PdfTextOutput::progressLine(2, 2)
        + PdfTextOutput::textHeader() + QStringLiteral("Leçon\n\nprogress 9 9\n").toUtf8();
    const QByteArray failed = PdfTextOutput::progressLine(1, 3) + PdfTextOutput::errorHeader(3) + "The PDF has no text";
    // The limit counts UTF-8 bytes of the body, not characters or header lines. "Leçon" takes 6
    // bytes, the two line ends 2, "progress 9 9" 12 and the last line end 1, which makes 21. A
    // limit of 21 passes and 20 fails, although the text has just 20 characters. The 65 bytes
    // without a line end are refused at once, without waiting for the line to finish.
    const struct
    {
        const char *name;
        QByteArray output;
        qint64 limit;
        bool accepted;
        State state;
        QString body;
        std::vector<std::pair<int, int>> steps;
    } cases[] = {
        {"text", read, 100, true, State::text, QStringLiteral("Leçon\n\nprogress 9 9\n"), {{1, 2}, {2, 2}}},
        {"failure", failed, 100, true, State::error, "The PDF has no text", {{1, 3}}},
        {"text at the limit", read, 21, true, State::text, QStringLiteral("Leçon\n\nprogress 9 9\n"), {{1, 2}, {2, 2}}},
        {"text past the limit", read, 20, false, State::broken, {}, {{1, 2}, {2, 2}}},
        {"unknown line", "progress 1 2\nhello\ntext\nwords", 100, false, State::broken, {}, {{1, 2}}},
        {"no numbers", "progress one two\n", 100, false, State::broken, {}, {}},
        {"endless line", QByteArray(65, 'p'), 100, false, State::broken, {}, {}},
        {"no ending yet", "progress 1 2\nprog", 100, true, State::reading, {}, {{1, 2}}},
    };
    for (const auto &c : cases) {
        // Pieces of one byte split the two-byte "ç" as well as every header, so the text can be
        // decoded correctly only across pieces.
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(5), c.output.size()}) {
            PdfTextOutput output(c.limit);
            std::vector<std::pair<int, int>> steps;
            bool accepted = true;
            // Feeding stops at the first refusal. Steps reported before it still count, which is
            // why the broken cases expect some.
            for (qsizetype at = 0; at < c.output.size() && accepted; at += pieceSize)
                accepted = output.take(c.output.mid(at, pieceSize),
                                       [&](int read, int count) { steps.emplace_back(read, count); });
            EXPECT_EQ(accepted, c.accepted) << c.name << " in pieces of " << pieceSize;
            EXPECT_EQ(output.state(), c.state) << c.name << " in pieces of " << pieceSize;
            // The body stays empty unless an ending was accepted, so refused text cannot be read
            // by mistake.
            EXPECT_EQ(output.body(), c.body) << c.name << " in pieces of " << pieceSize;
            EXPECT_EQ(steps, c.steps) << c.name << " in pieces of " << pieceSize;
            // Separates output that was too long from output that broke the format, since both end
            // in the broken state.
            EXPECT_EQ(output.overflowed(), QByteArray(c.name) == "text past the limit") << c.name;
            if (c.state == State::error) {
                EXPECT_EQ(output.errorCode(), 3);
            }
        }
    }
}

} // namespace
