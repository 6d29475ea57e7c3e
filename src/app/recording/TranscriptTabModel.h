#pragma once

#include "app/recording/RecordingDetailPart.h"
#include "app/recording/TranscriptParagraphModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class ModelSettings;

// The Transcript tab's state (TranscriptTab.qml): which body it shows
// (a run's progress, the editor, the transcript, or the empty state with
// "Transcribe"), the edit controls, and editing the transcript message.
//
// The header names the model the next run uses: the cloud service's picker,
// or the on-device model while on-device transcription is on; a document's
// tab shows its text and names no model. Over the
// transcript a line names the model that made it, as this computer
// remembers it for the transcript message.
//
// A saved edit is shown at once; when the save fails the editor opens again
// with the text as typed and says why. The editor's state belongs to the
// window: it lasts across tab switches and starts afresh with a new item.
class TranscriptTabModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(QString transcriptText READ transcriptText NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    Q_PROPERTY(bool offersModelChoice READ offersModelChoice NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY changed)
    Q_PROPERTY(QString madeByText READ madeByText NOTIFY changed)
    Q_PROPERTY(QString onDeviceModelName READ onDeviceModelName NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY editingChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY editingChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY editingChanged)
    // The transcript's rows for the tab's ListView.
    Q_PROPERTY(TranscriptParagraphModel *paragraphs READ paragraphs CONSTANT)
public:
    enum class Body { Progress, Editor, Transcript, Empty };
    Q_ENUM(Body)

    explicit TranscriptTabModel(QObject *parent = nullptr);

    // A run in progress wins over the editor, the editor over the text.
    Body body() const;
    QString transcriptText() const;
    TranscriptParagraphModel *paragraphs() const { return m_paragraphs; }
    // "Edit" is offered while no run is in progress and a transcript exists.
    bool canEdit() const;
    // The header names the transcription model only where a run could use
    // it: a document is never transcribed.
    bool offersModelChoice() const;
    // "Not transcribed yet"; a document without its text says that instead.
    QString emptyTitle() const;
    QString emptyDescription() const;
    // "Transcribed on this computer with Whisper tiny.en", "Transcribed with
    // OpenAI Transcribe"; empty when this computer knows no model for the
    // transcript message (one made elsewhere, or before models were kept).
    QString madeByText() const;
    // The on-device model the next run uses ("Whisper tiny.en"); empty while
    // runs go to the cloud service.
    QString onDeviceModelName() const;

    bool isEditing() const { return m_isEditing; }
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    QString saveError() const { return m_saveError; }
    bool isSaving() const { return m_isSaving; }

    Q_INVOKABLE void beginEdit();
    Q_INVOKABLE void cancelEdit();
    // Writes the draft, exactly as typed, into the room's first transcript
    // message (every participant's copy).
    Q_INVOKABLE void saveEdit();

signals:
    void editingChanged();

private:
    void restart() override;
    void setEditing(bool editing, const QString &draft, const QString &error);
    void failSave(const QString &draft, const QString &reason);
    // The room's first transcript message, oldest first.
    std::optional<Message> transcriptMessage() const;
    QCoro::Task<> save(Message message, QString draft);
    // The speech-model settings of the window's services; none before the
    // window has them.
    const ModelSettings *modelSettings() const;

    bool m_isEditing = false;
    QString m_draft;
    QString m_saveError;
    bool m_isSaving = false;
    TranscriptParagraphModel *m_paragraphs;
};

} // namespace quorvel
