/*
 * Gathers a recording's title, date, duration, texts and analyses into one value, then answers
 * which of its sections a given choice of content writes. makeExportData() settles the date before
 * the title, since the title may fall back to that date. The written... methods filter copies and
 * leave the data as it is, so one gathered export can serve several choices.
 */
#include "ExportData.h"

#include "LibraryDateFormat.h"
#include "RecordingSource.h"

#include <cmath>
#include <initializer_list>

namespace quorvel {

namespace {

// Judges by the trimmed text, while the callers pass the text on untrimmed.
bool hasVisibleText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// The first candidate with more than white space, as stored.
std::optional<QString> firstText(std::initializer_list<std::optional<QString>> candidates)
{
    for (const std::optional<QString> &candidate : candidates) {
        if (hasVisibleText(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> firstMessageText(const QList<Message> &messages, AnalysisType type)
{
    // Blank messages are skipped, so a later message of the same type can still supply the text.
    for (const Message &message : messages) {
        if (message.analysisType == type && hasVisibleText(message.messageText))
            return message.messageText;
    }
    return std::nullopt;
}

bool isAnalysis(const Message &message)
{
    // A message without a type is no analysis either; testing that first keeps the dereferences
    // valid.
    return message.analysisType && *message.analysisType != AnalysisType::transcription
        && *message.analysisType != AnalysisType::summary && *message.analysisType != AnalysisType::defaultType;
}

// The library row's title: a usable chat title (the local one first), else
// the title of its file name, else the recording's date; "Recording" when
// there is no recording at all.
QString exportTitle(const std::optional<Recording> &local, const std::optional<RemoteRecording> &remote,
                    const QDateTime &date)
{
    if (!local && !remote)
        return QStringLiteral("Recording");
    // The local file name wins, and both chat titles are judged against it.
    const QString fileName = local ? local->fileName : remote->fileName;
    for (const std::optional<QString> &title :
         {local ? local->chatTitle : std::nullopt, remote ? remote->chatTitle : std::nullopt}) {
        if (isUsableTitle(title, fileName))
            return *title;
    }
    return fileNameTitle(fileName).value_or(formatLibraryDate(date));
}

// Longer than any recording, and safely inside a 64-bit integer.
constexpr double longestDuration = 1e15;

} // namespace

std::optional<QString> ExportData::writtenSummary(const ExportContent &content) const
{
    return content.includeSummary && hasVisibleText(summary) ? summary : std::nullopt;
}

std::optional<QString> ExportData::writtenTranscription(const ExportContent &content) const
{
    return content.includeTranscription && hasVisibleText(transcription) ? transcription : std::nullopt;
}

QList<ExportData::Analysis> ExportData::writtenAnalyses(const ExportContent &content) const
{
    // Tested before the selection, because an empty selection means everything and would bring
    // back analyses that are switched off.
    if (!content.includeAnalyses)
        return {};
    if (content.selectedAnalyses.isEmpty())
        return analyses;
    QList<Analysis> written;
    // Several analyses of one selected type all pass, in their stored order.
    for (const Analysis &analysis : analyses) {
        if (content.selectedAnalyses.contains(analysis.type))
            written.append(analysis);
    }
    return written;
}

ExportData makeExportData(const std::optional<Recording> &local, const std::optional<RemoteRecording> &remote,
                          const QList<Message> &messages, const QDateTime &now)
{
    ExportData data;
    // A local recording with an invalid date falls through to the cloud record, or to `now` when
    // there is none.
    if (local && local->createdAt.isValid())
        data.date = local->createdAt;
    else if (remote)
        data.date = remote->timestamp.toDateTime();
    else
        data.date = now;
    data.title = exportTitle(local, remote, data.date);
    // Unlike the texts, a local recording's duration stands even when it is 0.
    data.duration = local ? local->duration : remote ? remote->duration : 0;
    data.transcription =
        firstText({firstMessageText(messages, AnalysisType::transcription), local ? local->transcription : std::nullopt,
                   remote ? remote->transcription : std::nullopt});
    data.summary =
        firstText({remote ? remote->summary : std::nullopt, firstMessageText(messages, AnalysisType::summary)});
    for (const Message &message : messages) {
        if (isAnalysis(message) && !message.isFailedReply())
            data.analyses.append({*message.analysisType, message.messageText, message.timestamp.toDateTime()});
    }
    return data;
}

QString formatExportDuration(const ExportData &data)
{
    const double duration = data.duration;
    // The range is tested before the cast, because converting a NaN or an oversized double to an
    // integer is undefined. The cast drops the fraction: 125.7 becomes 125, written as "2m 5s".
    const qint64 seconds = std::isfinite(duration) && duration > 0 && duration < longestDuration ? qint64(duration) : 0;
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

} // namespace quorvel
