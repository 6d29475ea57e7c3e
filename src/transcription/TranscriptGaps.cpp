/*
 * Writes gaps into a transcript as readable text and reads them back from that same text, which is
 * the only place they are kept. marker() and gapPattern() must therefore agree: a change to one
 * without the other leaves existing gaps unrecognised. find() turns a gap's start time back into a
 * chunk index, filled() uses the positions it returns, and forModel() replaces gaps and failure
 * markers with one note at the top.
 */
#include "TranscriptGaps.h"

#include "ChunkResults.h"

#include <QRegularExpression>

#include <cmath>

namespace quorvel {

namespace {

} // namespace

QString TranscriptGaps::clockText(double seconds)
{
    // Rounding comes before the split into parts, so 60 seconds never shows: 3599.6 becomes 3600
    // and reads 1:00:00.
    const qint64 whole = qint64(std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

const QRegularExpression &gapPattern()
{
    // Group 1 is the whole start time, 2 to 4 its hours, minutes and seconds, and 5 the end time.
    static const QRegularExpression pattern(
        QStringLiteral("\\[Not transcribed: ((\\d+):(\\d\\d):(\\d\\d)) to (\\d+:\\d\\d:\\d\\d)\\]"));
    return pattern;
}

QString withoutExtraSpaces(QString text)
{
    // Cutting a gap out of the middle of a sentence leaves the spaces from both sides; runs of
    // them become one, while line breaks inside the text stay.
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    return text.replace(spaces, QStringLiteral(" ")).trimmed();
}

} // namespace

QString TranscriptGaps::marker(const ChunkPlan &plan, int chunk)
{
    const ChunkPlan::Range range = plan.range(chunk);
    return QStringLiteral("[Not transcribed: %1 to %2]")
        .arg(clockText(range.start), clockText(range.start + range.length));
}

QList<TranscriptGaps::Gap> TranscriptGaps::find(const QString &transcript)
{
    QList<Gap> gaps;
    for (QRegularExpressionMatchIterator matches = gapPattern().globalMatch(transcript); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const qint64 start = match.captured(2).toLongLong() * 3600 + match.captured(3).toLongLong() * 60
            + match.captured(4).toLongLong();
        // Divided as double so that a remainder shows: with chunks of 600 seconds, 0:10:00 gives
        // exactly 1, while 0:10:30 gives 1.05 and is skipped. The upper limit keeps the conversion
        // to int in range.
        const double chunk = double(start) / ChunkPlan::chunkSeconds;
        // A chunk starts on a whole multiple of its length; anything else
        // was not written by a run and names no chunk.
        if (chunk != std::floor(chunk) || chunk > 100000)
            continue;
        gaps.append(Gap{int(chunk), match.capturedStart(), match.capturedLength()});
    }
    return gaps;
}

QList<int> TranscriptGaps::missingChunks(const QString &transcript)
{
    QList<int> chunks;
    for (const Gap &gap : find(transcript)) {
        if (!chunks.contains(gap.chunk))
            chunks.append(gap.chunk);
    }
    std::sort(chunks.begin(), chunks.end());
    return chunks;
}

bool TranscriptGaps::hasGaps(const QString &transcript)
{
    if (!find(transcript).isEmpty())
        return true;
    const QStringList &markers = ChunkResults::errorMarkers();
    return std::any_of(markers.begin(), markers.end(),
                       [&](const QString &marker) { return transcript.contains(marker); });
}

QStringList TranscriptGaps::missingSpans(const QString &transcript)
{
    QStringList spans;
    for (QRegularExpressionMatchIterator matches = gapPattern().globalMatch(transcript); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        spans.append(match.captured(1) + QStringLiteral(" to ") + match.captured(5));
    }
    return spans;
}

QString TranscriptGaps::filled(const QString &transcript, const QMap<int, QString> &texts)
{
    QString result = transcript;
    const QList<Gap> gaps = find(transcript);
    // From the end, so the positions before stay right.
    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap) {
        // A gap whose chunk has no new text stays in place, so a later attempt can still find it.
        if (texts.contains(gap->chunk))
            result.replace(gap->position, gap->length, texts.value(gap->chunk));
    }
    return result;
}

QString TranscriptGaps::forModel(const QString &transcript)
{
    if (!hasGaps(transcript))
        return transcript;
    const QStringList spans = missingSpans(transcript);
    QString text = transcript;
    text.remove(gapPattern());
    for (const QString &marker : ChunkResults::errorMarkers())
        text.remove(marker);
    // There are no spans when only the fixed failure markers were found, as these carry no times.
    const QString note = spans.isEmpty()
        ? QStringLiteral("[Note: parts of this recording could not be transcribed; the transcript below is "
                         "incomplete.]")
        : QStringLiteral("[Note: parts of this recording could not be transcribed (%1); the transcript below is "
                         "incomplete there.]")
              .arg(spans.join(QStringLiteral(", ")));
    return note + QStringLiteral("\n\n") + withoutExtraSpaces(text);
}

} // namespace quorvel
