/*
 * Decides what the Transcript tab shows and carries an edit from draft to stored message. Reads go
 * through the box to its work and chat service, which can be missing. The editor's flag, draft and
 * error change together in setEditing(), which signals what moved. saveEdit() checks that the text
 * has somewhere to go, closes the editor and starts save(), which shows the draft at once and, on
 * failure, puts the earlier text back and reopens the editor.
 */
#include "TranscriptTabModel.h"

#include "app/shell/AppServices.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"
#include "transcription/ModelSettings.h"
#include "transcription/TranscriptOrigin.h"

#include <algorithm>

namespace quorvel {

TranscriptTabModel::TranscriptTabModel(QObject *parent)
    : RecordingDetailPart(parent)
    , m_paragraphs(new TranscriptParagraphModel(this))
{
    // The rows are refreshed from here alone, so whatever alters the transcript must lead to
    // changed. Repeats cost little, as setText() signals only the rows that differ.
    connect(this, &TranscriptTabModel::changed, this, [this] { m_paragraphs->setText(transcriptText()); });
}

// A new item starts with the editor closed and no draft. The header follows
// the on-device model of the environment the item is shown in (where audio
// goes is the box's to follow).
void TranscriptTabModel::restart()
{
    m_isSaving = false;
    setEditing(false, {}, {});
    // restart() runs again for later items, and without the unique connection the same settings
    // object would emit changed several times for one choice of model. Such a connection needs a
    // member function: Qt cannot tell two lambdas apart.
    if (const ModelSettings *settings = modelSettings())
        connect(settings, &ModelSettings::selectedModelChanged, this, &TranscriptTabModel::changed,
                Qt::UniqueConnection);
}

TranscriptTabModel::Body TranscriptTabModel::body() const
{
    // A run's transcript that could not be stored shows where the run did.
    if (box() && box()->work() && (box()->work()->isTranscribing() || box()->work()->hasUnsavedTranscript()))
        return Body::Progress;
    // Tested after the run's progress, so a transcription that starts during an edit hides the
    // editor while m_draft keeps what was typed.
    if (m_isEditing)
        return Body::Editor;
    return transcriptText().isEmpty() ? Body::Empty : Body::Transcript;
}

QString TranscriptTabModel::transcriptText() const
{
    return box() ? box()->currentTranscript().value_or(QString()) : QString();
}

bool TranscriptTabModel::canEdit() const
{
    const bool running = box() && box()->work() && box()->work()->isTranscribing();
    return !running && !transcriptText().isEmpty();
}

bool TranscriptTabModel::offersModelChoice() const
{
    return !(box() && box()->isDocument());
}

QString TranscriptTabModel::emptyTitle() const
{
    return box() && box()->isDocument() ? tr("No text") : tr("Not transcribed yet");
}

QString TranscriptTabModel::emptyDescription() const
{
    if (box() && box()->isDocument())
        return tr("The chat of this document holds no text to show.");
    if (box() && box()->canTranscribeHere()) {
        if (const std::optional<QString> service = box()->transcriptionService())
            return tr("Transcribing sends its audio to %1.").arg(*service);
        return tr("Its audio is on this computer, so it can be transcribed here.");
    }
    return tr("The audio file lives on the device that recorded it. Record or import here to transcribe on this "
              "computer.");
}

QString TranscriptTabModel::madeByText() const
{
    const std::optional<Message> message = transcriptMessage();
    const std::optional<TranscriptOrigin> origin = message ? TranscriptOrigin::recalled(message->id) : std::nullopt;
    // With no origin recalled for the message the line stays empty rather than naming a model by
    // guesswork.
    if (!origin || transcriptText().isEmpty())
        return {};
    if (origin->isOnDevice())
        return tr("Transcribed on this computer with %1").arg(origin->modelName);
    return tr("Transcribed with %1").arg(origin->modelName);
}

QString TranscriptTabModel::onDeviceModelName() const
{
    const ModelSettings *settings = modelSettings();
    return settings && box() && box()->transcribesOnDevice()
        ? TranscriptOrigin::onDevice(settings->selectedModel()).modelName
        : QString();
}

const ModelSettings *TranscriptTabModel::modelSettings() const
{
    AppServices *services = box() ? box()->services() : nullptr;
    return services ? &services->modelSettings() : nullptr;
}

std::optional<Message> TranscriptTabModel::transcriptMessage() const
{
    RecordingWork *model = box() ? box()->work() : nullptr;
    ChatRoomService *service = model ? model->chatRoomService() : nullptr;
    if (!service)
        return std::nullopt;
    const QList<Message> &messages = service->messages();
    const auto transcript = std::find_if(messages.cbegin(), messages.cend(), [](const Message &message) {
        return message.analysisType == AnalysisType::transcription;
    });
    // The first transcription message in the list counts. It is handed out as a copy, so save()
    // can hold it while it waits, whatever happens to the service's list.
    return transcript == messages.cend() ? std::nullopt : std::optional<Message>(*transcript);
}

void TranscriptTabModel::setDraft(const QString &draft)
{
    setEditing(m_isEditing, draft, m_saveError);
}

void TranscriptTabModel::setEditing(bool editing, const QString &draft, const QString &error)
{
    // Taken before m_isEditing is overwritten. Only opening or closing the editor moves body(), so
    // typing, which comes through setDraft(), emits editingChanged alone and does not refresh the
    // paragraphs at each key.
    const bool bodyMoves = editing != m_isEditing;
    if (!bodyMoves && draft == m_draft && error == m_saveError)
        return;
    m_isEditing = editing;
    m_draft = draft;
    m_saveError = error;
    emit editingChanged();
    if (bodyMoves)
        emit changed();
}

void TranscriptTabModel::beginEdit()
{
    setEditing(true, transcriptText(), {});
}

void TranscriptTabModel::cancelEdit()
{
    // The draft may stay: beginEdit() replaces it with the transcript when the editor opens again.
    setEditing(false, m_draft, {});
}

void TranscriptTabModel::failSave(const QString &draft, const QString &reason)
{
    // Serves an editor that is still open, where only the error changes, and one that saveEdit()
    // has already closed, which it opens again.
    setEditing(true, draft, reason);
}

void TranscriptTabModel::saveEdit()
{
    const QString draft = m_draft;
    RecordingWork *model = box() ? box()->work() : nullptr;
    // The checks come before the editor closes, so a refusal leaves it open with the draft intact
    // and the reason set.
    if (!model || !model->chatRoomService()) {
        failSave(draft, tr("This transcript has no chat to keep it in yet."));
        return;
    }
    const std::optional<Message> transcript = transcriptMessage();
    if (!transcript) {
        failSave(draft, tr("The chat holds no transcript message to change."));
        return;
    }
    if (!box()->session()) {
        failSave(draft, tr("Sign in again to save the transcript."));
        return;
    }
    // Closed before save() starts, because the coroutine runs at once up to its first wait:
    // closing afterwards would hide the editor that an immediate failure had just reopened.
    setEditing(false, draft, {});
    detached(save(*transcript, draft), QStringLiteral("Saving a transcript"));
}

// The message and the draft are taken by value: the coroutine goes on after saveEdit() has
// returned, when references to its locals would dangle.
QCoro::Task<> TranscriptTabModel::save(Message message, QString draft)
{
    QPointer<TranscriptTabModel> self(this);
    QPointer<RecordingWork> model(box()->work());
    // Shown at once; the room's copy follows through the message listener.
    const std::optional<QString> previous = model->transcriptionText();
    model->setTranscriptionText(draft);
    m_isSaving = true;
    emit editingChanged();
    QString failure;
    try {
        auto updating = model->chatRoomService()->updateMessage(message, draft, std::nullopt);
        co_await updating;
    } catch (const AppError &error) {
        failure = error.description();
    }
    // self comes first, as box() needs this object alive. Once the box holds another work, the
    // saving flag and the editor belong to that item, so this result must not touch them.
    if (!self || !model || !box() || model != box()->work())
        co_return;
    m_isSaving = false;
    emit editingChanged();
    if (failure.isEmpty())
        co_return;
    ConsoleLog::write(QStringLiteral("❌ Transcript save failed: ") + failure);
    model->setTranscriptionText(previous);
    // Reopens the editor with the text as typed, so it can be saved again without retyping.
    failSave(draft, tr("The transcript could not be saved: %1").arg(failure));
}

} // namespace quorvel

#include "moc_TranscriptTabModel.cpp"
