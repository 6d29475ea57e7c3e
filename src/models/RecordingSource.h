#pragma once

#include "Document.h"
#include "Recording.h"
#include "RecordingInfo.h"
#include "RemoteRecording.h"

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
    // Exactly the held record's chatTitle; never falls back to the file name.
    std::optional<QString> chatTitle() const;
    RecordingInfo recordingInfo() const;

    // A readable form for log lines: the case, id and file name. It leaves
    // out transcripts, summaries and extracted text, which are private.
    QString description() const;

    friend bool operator==(const RecordingSource &a, const RecordingSource &b) { return a.id() == b.id(); }

private:
    using Record = std::variant<Document, RemoteRecording, Recording>;
    explicit RecordingSource(Record record) : m_record(std::move(record)) {}

    Record m_record;
};

size_t qHash(const RecordingSource &source, size_t seed = 0);

} // namespace quorvel
