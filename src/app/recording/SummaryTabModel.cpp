/*
 * Turns the recording in the box into what the Summary tab shows: one Block state, the texts that
 * go with it and the saved photos. The block and the texts are worked out on each read, so they
 * need no updating here. The photos are kept instead: loadPhotos() looks on disk, and its result
 * stands until the view or restart() calls it again.
 */
#include "SummaryTabModel.h"

#include "platform/files/FileManager.h"

#include <QFileInfo>

namespace quorvel {

SummaryTabModel::SummaryTabModel(QObject *parent)
    : RecordingDetailPart(parent)
{
}

SummaryTabModel::Block SummaryTabModel::block() const
{
    if (!box())
        return Block::NotTranscribed;
    // The order decides: a summary that is there wins over one being written, so it stays in view
    // during a new run.
    if (box()->currentSummary())
        return Block::Summary;
    if (box()->work() && box()->work()->isGeneratingSummaryAndTitle())
        return Block::Writing;
    // A transcript that is there but empty still means "No summary yet".
    return box()->currentTranscript() ? Block::NoSummary : Block::NotTranscribed;
}

QString SummaryTabModel::summaryText() const
{
    return box() ? box()->currentSummary().value_or(QString()) : QString();
}

QString SummaryTabModel::noSummaryDescription() const
{
    const QString failure = box() && box()->work() ? box()->work()->summaryFailure() : QString();
    if (!failure.isEmpty())
        return tr("The summary could not be written: %1").arg(failure);
    if (box() && box()->isDocument())
        return tr("The summary is generated automatically from the document's text.");
    return tr("The summary is generated automatically after transcription.");
}

QString SummaryTabModel::notTranscribedTitle() const
{
    return box() && box()->isDocument() ? tr("No text") : tr("Not transcribed yet");
}

QString SummaryTabModel::notTranscribedDescription() const
{
    if (box() && box()->isDocument())
        return tr("The chat of this document holds no text to summarise.");
    if (box() && box()->canTranscribeHere())
        return tr("Transcribe this recording to generate its summary.");
    return tr("The audio file lives on the device that recorded it. Record or import here to transcribe on this "
              "computer.");
}

void SummaryTabModel::loadPhotos()
{
    QList<QUrl> photos;
    const QString id = box() && box()->source() ? box()->source()->id() : QString();
    RecordingManager *manager = box() ? box()->manager() : nullptr;
    // The id may come from someone else's record: only a plain name is
    // joined to the recordings folder.
    if (manager && FileManager::isPlainFileName(id)) {
        // The first missing file ends the search: with photos 0, 1 and 3 on disk, only 0 and 1 are
        // listed.
        for (int index = 0; index < RecordingManager::maxSessionPhotos; ++index) {
            const QString path = manager->sessionPhotoPath(id, index);
            if (!QFileInfo::exists(path))
                break;
            photos.append(QUrl::fromLocalFile(path));
        }
    }
    // Reached without a box or manager too, so an empty list then replaces the previous
    // recording's photos.
    setPhotos(std::move(photos));
}

void SummaryTabModel::setPhotos(QList<QUrl> photos)
{
    // Always published: the files may have changed under the same names.
    m_photos = std::move(photos);
    emit photosChanged();
}

} // namespace quorvel

#include "moc_SummaryTabModel.cpp"
