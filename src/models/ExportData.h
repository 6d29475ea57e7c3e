#pragma once

#include "AnalysisType.h"
#include "ExportContent.h"
#include "Message.h"
#include "Recording.h"
#include "RemoteRecording.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What one export writes, gathered once from the recording as its window
// knows it and never changed afterwards.
struct ExportData
{
    struct Analysis
    {
        AnalysisType type;
        QString content;
        // When the reply was written: its relative due dates are read from then.
        QDateTime writtenAt{};
        bool operator==(const Analysis &) const = default;
    };

    QString title;
    QDateTime date;
    double duration = 0; // seconds
    std::optional<QString> transcription;
    std::optional<QString> summary;
    QList<Analysis> analyses; // in chat order

    bool operator==(const ExportData &) const = default;

    // The sections an export with `content` writes: a text section only
    // when it has more than white space, the analyses `content` selects.
    std::optional<QString> writtenSummary(const ExportContent &content) const;
    std::optional<QString> writtenTranscription(const ExportContent &content) const;
    QList<Analysis> writtenAnalyses(const ExportContent &content) const;
};

// Each field from the first source that has text: the local recording, the
// cloud record, the chat's messages (their order kept). The transcript
// prefers the transcript message, the summary the cloud record; a title,
// transcript or summary of only white space counts as none. Without any
// title the export is called "Recording"; without a date it is `now`. A
// failed request's reply is no analysis and is left out.
ExportData makeExportData(const std::optional<Recording> &local, const std::optional<RemoteRecording> &remote,
                          const QList<Message> &messages, const QDateTime &now = QDateTime::currentDateTime());

// Whole seconds as "59s", or minutes and seconds as "62m 5s"; no hours. A
// duration that is negative, not a number or beyond any recording's length
// counts as 0.
QString formatExportDuration(const ExportData &data);

} // namespace quorvel
