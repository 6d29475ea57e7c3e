#pragma once

#include "app/recording/RecordingDetailPart.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The Summary tab's state (SummaryTab.qml): the summary block (the
// summary, "Writing summary…", "No summary yet" or "Not transcribed yet")
// and the photos saved with the recording, read again each time the tab is
// shown.
class SummaryTabModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Block block READ block NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString noSummaryDescription READ noSummaryDescription NOTIFY changed)
    Q_PROPERTY(QString notTranscribedTitle READ notTranscribedTitle NOTIFY changed)
    Q_PROPERTY(QString notTranscribedDescription READ notTranscribedDescription NOTIFY changed)
    Q_PROPERTY(QList<QUrl> photos READ photos NOTIFY photosChanged)
public:
    enum class Block { Summary, Writing, NoSummary, NotTranscribed };
    Q_ENUM(Block)

    explicit SummaryTabModel(QObject *parent = nullptr);

    Block block() const;
    QString summaryText() const;
    // Under "No summary yet": why the last summary failed, when it did;
    // else that a document's summary is written from its text, a
    // recording's after its transcription.
    QString noSummaryDescription() const;
    // A document without its text names no audio and no transcription.
    QString notTranscribedTitle() const;
    QString notTranscribedDescription() const;
    // The photo files of the recording, in order; the view reads them.
    const QList<QUrl> &photos() const { return m_photos; }
    // Looks for the photo files again (when the tab is shown).
    Q_INVOKABLE void loadPhotos();

signals:
    void photosChanged();

private:
    void restart() override { loadPhotos(); }
    void setPhotos(QList<QUrl> photos);

    QList<QUrl> m_photos;
};

} // namespace quorvel
