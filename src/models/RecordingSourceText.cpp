/*
 * Works out what the library shows for an item: title, summary, transcript, group and row suffix.
 * Each getter tries the item's own record first and then its cloud copy from
 * matchingRemoteRecording(), with further fallbacks for titles and summaries. For a remote item
 * that copy is the item itself, so the second step just looks at the same record again.
 */
#include "RecordingSource.h"

#include "LibraryDateFormat.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace quorvel {

namespace {

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

// The title is trimmed before the tests but the file name is not: " lesson.wav " is rejected for
// its ending, and "notes.pdf" only when the file has exactly that name.
bool isUsableTitle(const std::optional<QString> &title, const QString &fileName)
{
    if (!title)
        return false;
    const QString trimmed = title->trimmed();
    if (trimmed.isEmpty() || trimmed == fileName)
        return false;
    for (const char *audioSuffix : {".m4a", ".mp3", ".wav"}) {
        if (trimmed.endsWith(QLatin1String(audioSuffix)))
            return false;
    }
    return true;
}

std::optional<QString> fileNameTitle(const QString &fileName)
{
    // Digits with at most one dotted fraction. A user's own file named only with digits, such as
    // "2024.wav", matches too and so gets no title from its name.
    static const QRegularExpression recorderName(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // completeBaseName() cuts only the last extension: "1766041200.25.m4a" gives "1766041200.25",
    // which the pattern recognises. A name that is nothing but an extension leaves an empty base
    // and gives none.
    const QString base = QFileInfo(fileName).completeBaseName().trimmed();
    if (base.isEmpty() || recorderName.match(base).hasMatch())
        return std::nullopt;
    return base;
}

std::optional<RemoteRecording> RecordingSource::matchingRemoteRecording(const RemoteRecordingLookup &remotes) const
{
    if (const RemoteRecording *own = asRemote())
        return *own;
    return remotes.find(id());
}

QString RecordingSource::displayTitle(const RemoteRecordingLookup &remotes) const
{
    const QString fileName = recordingInfo().fileName;
    const std::optional<QString> own = chatTitle();
    if (isUsableTitle(own, fileName))
        return *own;
    const std::optional<RemoteRecording> copy = matchingRemoteRecording(remotes);
    // The copy's title is tested against this item's file name, not against the copy's own.
    if (copy && isUsableTitle(copy->chatTitle, fileName))
        return *copy->chatTitle;
    // A document is named by its date until it has a title, as before.
    if (kind() != Kind::document) {
        if (std::optional<QString> named = fileNameTitle(fileName))
            return *named;
    }
    return formatLibraryDate(date());
}

std::optional<QString> RecordingSource::summaryText(const RemoteRecordingLookup &remotes,
                                                    const QHash<QString, QString> &storedSummaries) const
{
    if (const RemoteRecording *own = asRemote(); own && hasText(own->summary))
        return own->summary;
    if (const std::optional<RemoteRecording> copy = matchingRemoteRecording(remotes); copy && hasText(copy->summary))
        return copy->summary;
    // The stored summary is returned even when empty, unlike the two before it, so callers have to
    // test for text as rowIdentitySuffix() does.
    const auto stored = storedSummaries.constFind(id());
    if (stored != storedSummaries.constEnd())
        return *stored;
    return std::nullopt;
}

std::optional<QString> RecordingSource::transcriptText(const RemoteRecordingLookup &remotes) const
{
    std::optional<QString> own;
    // The analysis stands in only when the extracted text is absent. An extracted text that is
    // present but empty is still chosen, fails the test below and leads on to the cloud copy.
    if (const Document *document = asDocument())
        own = document->extractedText ? document->extractedText : document->aiAnalysis;
    else if (const RemoteRecording *recording = asRemote())
        own = recording->transcription;
    if (hasText(own))
        return own;
    // No text test here: a remote item with an empty transcription gets that empty string back,
    // not none.
    if (const std::optional<RemoteRecording> copy = matchingRemoteRecording(remotes))
        return copy->transcription;
    return std::nullopt;
}

QString RecordingSource::rowIdentitySuffix(const RemoteRecordingLookup &remotes,
                                           const QHash<QString, QString> &storedSummaries) const
{
    return hasText(summaryText(remotes, storedSummaries)) ? QStringLiteral("-s") : QStringLiteral("-n");
}

std::optional<QString> RecordingSource::groupId(const RemoteRecordingLookup &remotes) const
{
    // Presence alone decides, so an own taskId that is an empty string still wins over the cloud
    // copy's.
    if (std::optional<QString> own = taskId())
        return own;
    if (const std::optional<RemoteRecording> copy = matchingRemoteRecording(remotes))
        return copy->taskId;
    return std::nullopt;
}

} // namespace quorvel
