#pragma once

#include "Document.h"
#include "Recording.h"
#include "RecordingInfo.h"
#include "RemoteRecording.h"
#include "RemoteRecordingLookup.h"

#include <QDateTime>
#include <QHash>

#include <optional>
#include <variant>

namespace quorvel {

// One element of the library list: an imported document, a recording known
// from its chat room, or a recording on this machine. Its identity is the id
// of the record it holds, whatever the case, so a local and a remote item of
// the same recording are equal and hash alike. Never stored.
class RecordingSource
{
public:
    enum class Kind { document, remote, local };

    static RecordingSource document(Document document);
    static RecordingSource remote(RemoteRecording recording);
    static RecordingSource local(Recording recording);

    Kind kind() const { return Kind(m_record.index()); }
    // The held record when the item is of that case, else nullptr.
    const Document *asDocument() const { return std::get_if<Document>(&m_record); }
    const RemoteRecording *asRemote() const { return std::get_if<RemoteRecording>(&m_record); }
    const Recording *asLocal() const { return std::get_if<Recording>(&m_record); }

    QString id() const;
    // An imported study document: a document item, or the chat room of one
    // (a recording's file is audio; a document's is a PDF or text file).
    bool isDocument() const;
    // Exactly the held record's chatTitle; never falls back to the file name.
    std::optional<QString> chatTitle() const;
    RecordingInfo recordingInfo() const;
    // The held record's group id.
    std::optional<QString> taskId() const;
    // The date rows show: a document's or cloud recording's timestamp, a
    // local recording's creation time.
    QDateTime date() const;

    // What the library shows of an item (RecordingSourceText.cpp). The list,
    // its search and the recording window all use these, so titles,
    // summaries and transcripts read the same everywhere. They only read
    // memory: `remotes` are the cloud copies the recordings store knows,
    // `storedSummaries` the summaries fetched for rows, by recording id.

    // The item's cloud copy: a remote item itself, else the copy with its id.
    std::optional<RemoteRecording> matchingRemoteRecording(const RemoteRecordingLookup &remotes) const;
    // The own chat title when usable, else the cloud copy's, else the date;
    // a chosen title is returned as stored, spaces and all.
    QString displayTitle(const RemoteRecordingLookup &remotes) const;
    // A remote item's own non-empty summary, else the cloud copy's, else the
    // stored one; never asks the network.
    std::optional<QString> summaryText(const RemoteRecordingLookup &remotes,
                                       const QHash<QString, QString> &storedSummaries) const;
    // The own text (a document's extracted text, or its analysis when it has
    // none; a cloud recording's transcription) when not empty, else the cloud
    // copy's transcription as it is. A local recording's own transcription
    // field is not read.
    std::optional<QString> transcriptText(const RemoteRecordingLookup &remotes) const;
    // "-s" while a summary is known, else "-n": appended to the id as a row's
    // identity, so a row is built anew when its summary arrives.
    QString rowIdentitySuffix(const RemoteRecordingLookup &remotes,
                              const QHash<QString, QString> &storedSummaries) const;
    // The own taskId when present, else the cloud copy's.
    std::optional<QString> groupId(const RemoteRecordingLookup &remotes) const;

    // A readable form for log lines: the case, id and file name. It leaves
    // out transcripts, summaries and extracted text, which are private.
    QString description() const;

    friend bool operator==(const RecordingSource &a, const RecordingSource &b) { return a.id() == b.id(); }

private:
    using Record = std::variant<Document, RemoteRecording, Recording>;
    explicit RecordingSource(Record record)
        : m_record(std::move(record))
    {
    }

    Record m_record;
};

size_t qHash(const RecordingSource &source, size_t seed = 0);

// Whether a chat title is worth showing instead of the date: present, not
// blank, and once trimmed neither the file name itself nor ending in ".m4a",
// ".mp3" or ".wav" (case-sensitive: ".WAV" passes).
bool isUsableTitle(const std::optional<QString> &title, const QString &fileName);

// The title a recording's file name gives it when it has no usable chat
// title: the name without its extension ("Budget review" of "Budget
// review.wav"), none for the names the recorder gives its own files (the
// time it started, "1766041200.25.m4a"), which say no more than the date.
std::optional<QString> fileNameTitle(const QString &fileName);

} // namespace quorvel
