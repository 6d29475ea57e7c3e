/*
 * Derives what the summary tab shows from the recording box it is given. The block and its texts
 * are computed from the box on each read, and the box's content signal is passed on as `changed`
 * so that QML reads them again. The photo list is the one derived value stored here; it is rebuilt
 * from the files when the box or its view model changes, or when the view calls for it. Without a
 * box the tab reads as not transcribed and has no photos.
 */
#include "SummaryTabModel.h"

#include "platform/files/FileManager.h"

#include <QFileInfo>

namespace quorvel {

SummaryTabModel::SummaryTabModel(QObject *parent)
    : QObject(parent)
{
}

void SummaryTabModel::setBox(RecordingDetailBox *box)
{
    if (m_box == box)
        return;
    // Without this, signals of the earlier box would still arrive and refresh the tab for a
    // recording it no longer shows.
    if (m_box)
        disconnect(m_box, nullptr, this, nullptr);
    m_box = box;
    if (m_box) {
        connect(m_box, &RecordingDetailBox::contentChanged, this, &SummaryTabModel::changed);
        connect(m_box, &RecordingDetailBox::viewModelChanged, this, &SummaryTabModel::loadPhotos);
    }
    emit boxChanged();
    emit changed();
    loadPhotos();
}

SummaryTabModel::Block SummaryTabModel::block() const
{
    if (!m_box)
        return Block::NotTranscribed;
    // The order of the checks decides: a summary that is present wins over one being written, so
    // Writing is reported only while there is none to show.
    if (m_box->currentSummary())
        return Block::Summary;
    if (m_box->viewModel() && m_box->viewModel()->isGeneratingSummaryAndTitle())
        return Block::Writing;
    // A transcript that is there but empty still means "No summary yet".
    return m_box->currentTranscript() ? Block::NoSummary : Block::NotTranscribed;
}

QString SummaryTabModel::summaryText() const
{
    return m_box ? m_box->currentSummary().value_or(QString()) : QString();
}

QString SummaryTabModel::notTranscribedDescription() const
{
    if (m_box && m_box->canTranscribeHere())
        return tr("Transcribe this recording to generate its summary.");
    return tr("The audio file lives on the device that recorded it. Record or import here to transcribe on this "
              "computer.");
}

void SummaryTabModel::loadPhotos()
{
    QList<QUrl> photos;
    const QString id = m_box && m_box->source() ? m_box->source()->id() : QString();
    RecordingManager *manager = m_box ? m_box->manager() : nullptr;
    // The id may come from someone else's record: only a plain name is
    // joined to the recordings folder.
    if (manager && FileManager::isPlainFileName(id)) {
        // Stops at the first missing index, so files at 0, 1 and 3 give two photos; the numbering
        // has to be without gaps.
        for (int index = 0; index < RecordingManager::maxSessionPhotos; ++index) {
            const QString path = manager->sessionPhotoPath(id, index);
            if (!QFileInfo::exists(path))
                break;
            photos.append(QUrl::fromLocalFile(path));
        }
    }
    setPhotos(std::move(photos));
}

void SummaryTabModel::setPhotos(QList<QUrl> photos)
{
    // Always published: the files may have changed under the same names.
    m_photos = std::move(photos);
    emit photosChanged();
}

} // namespace quorvel
