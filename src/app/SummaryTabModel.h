#pragma once

#include "RecordingDetailBox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The Summary tab's state (qml/SummaryTab.qml): the summary block (the
// summary, "Writing summary…", "No summary yet" or "Not transcribed yet")
// and the photos saved with the recording, read again each time the tab is
// shown.
class SummaryTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::RecordingDetailBox *box READ box WRITE setBox NOTIFY boxChanged)
    Q_PROPERTY(Block block READ block NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString notTranscribedDescription READ notTranscribedDescription NOTIFY changed)
    Q_PROPERTY(QList<QUrl> photos READ photos NOTIFY photosChanged)
public:
    enum class Block { Summary, Writing, NoSummary, NotTranscribed };
    Q_ENUM(Block)

    explicit SummaryTabModel(QObject *parent = nullptr);

    RecordingDetailBox *box() const { return m_box; }
    void setBox(RecordingDetailBox *box);

    Block block() const;
    QString summaryText() const;
    QString notTranscribedDescription() const;
    // The photo files of the recording, in order; the view reads them.
    const QList<QUrl> &photos() const { return m_photos; }
    // Looks for the photo files again (when the tab is shown).
    Q_INVOKABLE void loadPhotos();

signals:
    void boxChanged();
    void changed();
    void photosChanged();

private:
    void setPhotos(QList<QUrl> photos);

    QPointer<RecordingDetailBox> m_box;
    QList<QUrl> m_photos;
};

} // namespace quorvel
