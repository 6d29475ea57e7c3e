/*
 * Checks that the event-stream parser gives the same events however the bytes are split over
 * reads, and that it stops at its size limit. Each stream of the table goes through parseInPieces,
 * which makes a new parser for each call and collects what every feed returns, so no state passes
 * from one run to the next. Two further tests keep one parser over several reads that end inside
 * an event, and push streams up to and past maxBytes.
 */
#include "platform/providers/SseParser.h"

#include <gtest/gtest.h>

namespace quorvel {

// Lets failures show events readably.
void PrintTo(const SseEvent &event, std::ostream *out)
{
    *out << "{type: \"" << event.type.toStdString() << "\", data: \"" << event.data.toStdString() << "\"}";
}

namespace {

struct SseCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and may hold
    // only letters, digits and underscores.
    const char *name;
    QByteArray stream;
    QList<SseEvent> expected;
};

// The cuts are offsets into the stream and have to ascend, as each one ends a piece and starts the
// next. The rest after the last cut is always fed too, so an empty list feeds the stream whole.
// With "data: a\n\n" and a cut at 3 the parser gets "dat", then "a: a\n\n".
QList<SseEvent> parseInPieces(const QByteArray &stream, const QList<qsizetype> &cuts)
{
    SseParser parser;
    QList<SseEvent> events;
    qsizetype start = 0;
    for (qsizetype cut : cuts) {
        events += parser.feed(stream.mid(start, cut - start));
        start = cut;
    }
    events += parser.feed(stream.mid(start));
    return events;
}

class SseParserCases : public ::testing::TestWithParam<SseCase>
{
};

// Every stream gives the same events whether it arrives whole, one byte at
// a time, or cut in two at any position (a CR of a CRLF in one read and its
// LF in the next, half of a UTF-8 character, ...).
TEST_P(SseParserCases, GivesTheSameEventsHoweverTheBytesArrive)
{
    const SseCase &testCase = GetParam();
    EXPECT_EQ(parseInPieces(testCase.stream, {}), testCase.expected) << "whole";

    // Cuts run from 1 to size - 1, so no piece is empty: n bytes give n - 1 cuts and n pieces.
    QList<qsizetype> everyByte;
    for (qsizetype i = 1; i < testCase.stream.size(); ++i)
        everyByte.append(i);
    EXPECT_EQ(parseInPieces(testCase.stream, everyByte), testCase.expected) << "byte by byte";

    for (qsizetype cut = 1; cut < testCase.stream.size(); ++cut)
        ASSERT_EQ(parseInPieces(testCase.stream, {cut}), testCase.expected) << "cut at " << cut;
}

// In CrLf, a CRLF taken for two line ends would put an empty line after "event: delta", and the
// type would be lost with its event that has no data.
INSTANTIATE_TEST_SUITE_P(
    Streams, SseParserCases,
    ::testing::Values(
        SseCase{"LineFeeds", "data: one\n\ndata: two\n\n", {{"", "one"}, {"", "two"}}},
        SseCase{"CrLf", "event: delta\r\ndata: {\"a\":1}\r\n\r\n", {{"delta", "{\"a\":1}"}}},
        SseCase{"CarriageReturnsOnly", "data: a\r\rdata: b\r\r", {{"", "a"}, {"", "b"}}},
        SseCase{"MixedLineEnds", "data: a\r\n\ndata: b\n\r\n", {{"", "a"}, {"", "b"}}},
        SseCase{"DataLinesJoined", "data: first\ndata: second\n\n", {{"", "first\nsecond"}}},
        SseCase{"CommentsAndKeepAlives", ": keep-alive\n\n:\n\n\n\ndata: x\n: inside\n\n", {{"", "x"}}},
        SseCase{"OneLeadingSpaceRemoved", "data:a\n\ndata:  b\n\n", {{"", "a"}, {"", " b"}}},
        SseCase{"FieldWithoutColon", "data\n\n", {{"", ""}}},
        SseCase{"IdAndRetryIgnored", "id: 7\nretry: 100\ndata: a\n\n", {{"", "a"}}},
        SseCase{"TypeEndsWithItsEvent", "event: ping\ndata: a\n\ndata: b\n\n", {{"ping", "a"}, {"", "b"}}},
        SseCase{"EventWithoutDataIsDropped", "event: ping\n\ndata: b\n\n", {{"", "b"}}},
        SseCase{"UnfinishedEventIsNotDelivered", "data: a\n\ndata: b\n", {{"", "a"}}},
        SseCase{"Utf8", "data: caf\xc3\xa9 \xe2\x82\xac\n\n", {{"", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")}}},
        SseCase{"DoneMarker", "data: {\"x\":1}\n\ndata: [DONE]\n\n", {{"", "{\"x\":1}"}, {"", "[DONE]"}}}),
    [](const ::testing::TestParamInfo<SseCase> &info) { return std::string(info.param.name); });

TEST(SseParser, KeepsStateBetweenFeedsUntilTheEventEnds)
{
    // The first read ends between a CR and its LF, the second inside the data, the third before
    // the empty line. Only the fourth completes the event.
    SseParser parser;
    EXPECT_TRUE(parser.feed("event: content_block_delta\r").isEmpty());
    EXPECT_TRUE(parser.feed("\ndata: {\"text\":").isEmpty());
    EXPECT_TRUE(parser.feed("\"Hi\"}\r\n").isEmpty());
    const QList<SseEvent> events = parser.feed("\r\n");
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first(), (SseEvent{"content_block_delta", "{\"text\":\"Hi\"}"}));
}

struct LimitCase
{
    const char *name;
    QByteArray stream;
    QList<SseEvent> expected;
    bool overflowed;
};

// A line, or the data of one event, may not grow beyond the limit however it
// arrives; what came before it is still delivered, nothing after it is.
TEST(SseParser, StopsAtALineOrAnEventOverTheLimit)
{
    const qsizetype limit = SseParser::maxBytes;
    // "data: " takes 6 bytes, so this line is exactly as long as the limit without its line end,
    // and one more "x" takes it over.
    const QByteArray fullLine = "data: " + QByteArray(limit - 6, 'x');
    // Each of these lines stays below the limit; three of them hold about one and a half times the
    // limit, so only their sum can overflow.
    const QByteArray halfData = "data: " + QByteArray(limit / 2, 'y') + "\n";
    const LimitCase cases[] = {
        {"a line of the longest length", fullLine + "\n\n", {{"", QString(limit - 6, u'x')}}, false},
        {"a line one byte longer", "data: a\n\n" + fullLine + "x\n\ndata: b\n\n", {{"", "a"}}, true},
        {"an endless comment", ": " + QByteArray(limit, ' ') + "\n\ndata: b\n\n", {}, true},
        {"an event of many lines", "data: a\n\n" + halfData + halfData + halfData + "\ndata: b\n\n", {{"", "a"}}, true},
    };
    for (const LimitCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Small pieces let a line grow over many reads. The whole stream in one read makes a
        // single feed return the events before the overflow and drop those after it.
        for (const qsizetype piece : {qsizetype(4096), testCase.stream.size()}) {
            SseParser parser;
            QList<SseEvent> events;
            for (qsizetype start = 0; start < testCase.stream.size(); start += piece)
                events += parser.feed(
                    QByteArrayView(testCase.stream).sliced(start, std::min(piece, testCase.stream.size() - start)));
            EXPECT_EQ(events, testCase.expected);
            EXPECT_EQ(parser.overflowed(), testCase.overflowed);
        }
    }
}

} // namespace
} // namespace quorvel
