#pragma once

#include "ChunkPlan.h"

#include <QList>
#include <QMap>
#include <QString>

namespace quorvel {

// The places of a transcript where a chunk could not be transcribed. A
// chunked run leaves, for each chunk that failed for good, a gap that names
// the chunk's time span: "[Not transcribed: 0:10:00 to 0:20:00]". From it the
// chunk is known again later (after a restart too), so that only the missing
// chunks are sent again and their texts put in place. Transcripts of earlier
// versions hold the fixed failure markers instead (ChunkResults): they count
// as gaps too, but name no chunk.
class TranscriptGaps
{
public:
    struct Gap
    {
        int chunk = -1;
        qsizetype position = 0;
        qsizetype length = 0;
    };

    // A time in the recording as gaps and progress show it: h:mm:ss.
    static QString clockText(double seconds);
    // The gap of a chunk of `plan`.
    static QString marker(const ChunkPlan &plan, int chunk);
    // The gaps that name their chunk, in text order.
    static QList<Gap> find(const QString &transcript);
    // The chunks the gaps name, each once, in order.
    static QList<int> missingChunks(const QString &transcript);
    // True when some part of the transcript is a gap or a failure marker.
    static bool hasGaps(const QString &transcript);
    // The spans the gaps name ("0:10:00 to 0:20:00"), in text order.
    static QStringList missingSpans(const QString &transcript);
    // `transcript` with the gap of each chunk in `texts` replaced by its text.
    static QString filled(const QString &transcript, const QMap<int, QString> &texts);
    // What an AI model is given of a transcript: its text without gaps and
    // markers, after a note that says where it is incomplete, so the model
    // never takes a marker for speech. A transcript without gaps is as it is.
    static QString forModel(const QString &transcript);
};

} // namespace quorvel
