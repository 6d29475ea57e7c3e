/*
 * Holds the tab's inputs (transcript, question, context text, photos) and hands copies of them to
 * the current RecordingWork. The actions check their inputs at once, then start ask(), analyse()
 * or savePhotos() as detached coroutines, which watch the tab through a QPointer because it can go
 * while they wait. A failed request is kept, and while it is, offer() looks for a model to repeat
 * it with. Changing the view model rewires the signals, rebinds the message list and forgets the
 * failure.
 */
#include "AskAITabModel.h"

#include "app/shell/AppServices.h"

#include "app/askai/AnalysisCatalog.h"
#include "app/askai/AnalysisWindows.h"
#include "workflows/ModelOfSetUpService.h"
#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"

#include "models/Edition.h"
#include "platform/system/Detached.h"
#include "services/RecordingManager.h"
#include "services/SessionPhotos.h"
#include "services/UserService.h"

#include <QFile>
#include <QStringDecoder>
#include <QtQml/qqml.h>

namespace quorvel {

AskAITabModel::AskAITabModel(QObject *parent)
    : QObject(parent)
    , m_messages(new ChatMessageListModel(this))
{
    // canSend is computed from the question and the transcript, so a change of either one has to
    // be announced as a change of canSend.
    connect(this, &AskAITabModel::questionChanged, this, &AskAITabModel::canSendChanged);
    connect(this, &AskAITabModel::transcriptChanged, this, &AskAITabModel::canSendChanged);
}

QObject *AskAITabModel::viewModelObject() const
{
    return m_viewModel;
}

void AskAITabModel::setViewModel(QObject *viewModel)
{
    auto *model = qobject_cast<RecordingWork *>(viewModel);
    if (model == m_viewModel)
        return;
    // The connections are kept in a list because one of them comes from the model preferences, not
    // from the view model; disconnecting the old view model alone would leave that one alive.
    for (const QMetaObject::Connection &connection : std::as_const(m_viewModelConnections))
        disconnect(connection);
    m_viewModelConnections.clear();
    m_viewModel = model;
    if (model) {
        m_viewModelConnections.append(
            connect(model, &RecordingWork::loadingChanged, this, &AskAITabModel::busyChanged));
        m_viewModelConnections.append(
            connect(model, &RecordingWork::chatRoomServiceChanged, this, &AskAITabModel::bindMessages));
        m_viewModelConnections.append(
            connect(model, &RecordingWork::messageServiceChanged, this, &AskAITabModel::bindMessages));
        m_viewModelConnections.append(
            connect(model, &RecordingWork::providerSettingsApplied, this, &AskAITabModel::offeredModelChanged));
        m_viewModelConnections.append(connect(&model->services().modelPreferences,
                                              &ModelPreferenceManager::selectedModelIdChanged, this,
                                              &AskAITabModel::offeredModelChanged));
    }
    // Reset directly and not through setFailedRequest(): offeredModelChanged is emitted below in
    // any case, once the new view model is in place.
    m_failedRequest.reset();
    bindMessages();
    emit viewModelChanged();
    emit busyChanged();
    emit offeredModelChanged();
}

void AskAITabModel::bindMessages()
{
    // Also runs when the work announces another chat room or message service, so that the list
    // does not stay bound to the previous one.
    m_messages->setSources(m_viewModel ? m_viewModel->chatRoomService() : nullptr,
                           m_viewModel ? m_viewModel->messageService() : nullptr,
                           m_viewModel ? m_viewModel->accountUid() : QString());
}

QVariant AskAITabModel::transcript() const
{
    return m_transcript ? QVariant(*m_transcript) : QVariant();
}

void AskAITabModel::setTranscript(const QVariant &transcript)
{
    // An invalid or null variant means there is no transcript, while an empty string counts as one
    // and makes hasTranscript() true.
    const std::optional<QString> value =
        transcript.isValid() && !transcript.isNull() ? std::optional<QString>(transcript.toString()) : std::nullopt;
    if (value == m_transcript)
        return;
    m_transcript = value;
    emit transcriptChanged();
}

void AskAITabModel::setQuestion(const QString &question)
{
    if (question == m_question)
        return;
    m_question = question;
    emit questionChanged();
}

void AskAITabModel::setContextText(const QString &text)
{
    if (text == m_contextText)
        return;
    m_contextText = text;
    emit contextTextChanged();
}

bool AskAITabModel::busy() const
{
    return m_viewModel && m_viewModel->loading();
}

bool AskAITabModel::canSend() const
{
    return hasTranscript() && !m_question.trimmed().isEmpty();
}

void AskAITabModel::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

bool AskAITabModel::canAddPhotos() const
{
    return m_photos.size() < SessionPhotos::maxSessionPhotos;
}

QVariantList AskAITabModel::chips() const
{
    return AnalysisCatalog::entries(AnalysisCatalog::chipTypes(isLectureEdition()));
}

QVariantList AskAITabModel::menuEntries() const
{
    return AnalysisCatalog::entries(AnalysisCatalog::menuTypes());
}

std::optional<QString> AskAITabModel::analysisContext() const
{
    // Callers take nullopt as a reason to do nothing; an empty transcript still gives a context
    // and lets the request go out.
    if (!m_transcript)
        return std::nullopt;
    if (m_contextText.isEmpty())
        return *m_transcript;
    return *m_transcript + QString::fromLatin1(additionalContextHeader) + m_contextText;
}

QString AskAITabModel::recordingId() const
{
    if (!m_viewModel)
        return {};
    // A local recording takes precedence over a remote one; with neither, the id is empty.
    if (m_viewModel->recording())
        return m_viewModel->recording()->id;
    return m_viewModel->remoteRecording() ? m_viewModel->remoteRecording()->id : QString();
}

void AskAITabModel::sendQuestion()
{
    const QString question = m_question.trimmed();
    const std::optional<QString> context = analysisContext();
    if (question.isEmpty() || !context || !m_viewModel)
        return;
    setQuestion(QString());
    setErrorText(QString());
    detached(ask(question, *context, m_photos), QStringLiteral("Asking about the recording"));
}

// Needs a view model: sendQuestion() checks for one itself, askAgainWithOfferedModel() through
// offer(). After the wait, members are reached through `self` alone, since the tab may be gone by
// then.
QCoro::Task<> AskAITabModel::ask(QString question, QString context, QList<QImage> photos)
{
    QPointer<AskAITabModel> self(this);
    setFailedRequest(std::nullopt);
    auto asking = m_viewModel->askQuestion(question, context, std::move(photos));
    const std::optional<QString> failure = co_await std::move(asking);
    if (!self || !failure)
        co_return;
    if (self->m_question.isEmpty())
        self->setQuestion(question);
    // Kept even when the field holds newer text, so the question can still be repeated. The
    // missing analysis marks it as a question.
    self->setFailedRequest(FailedRequest{question, std::nullopt});
    self->setErrorText(tr("The question could not be answered: %1").arg(*failure));
}

void AskAITabModel::runAnalysis(const QString &title)
{
    // The title is the raw value that entries() gave the view; one that matches no kind starts
    // nothing.
    const std::optional<AnalysisType> type = analysisTypeFromRawValue(title);
    const std::optional<QString> context = analysisContext();
    if (!type || !context || !m_viewModel)
        return;
    detached(analyse(*type, *context, m_photos), QStringLiteral("Running an analysis"));
}

// The error card in the chat says why an analysis failed; the tab keeps it
// to offer running it again with a model whose service is set up.
QCoro::Task<> AskAITabModel::analyse(AnalysisType type, QString context, QList<QImage> photos)
{
    QPointer<AskAITabModel> self(this);
    setFailedRequest(std::nullopt);
    auto running = type == AnalysisType::actionItems ? m_viewModel->runActionItemsAnalysis(context, std::move(photos))
                                                     : m_viewModel->generateAnalysis(type, context, std::move(photos));
    const std::optional<QString> failure = co_await std::move(running);
    if (self && failure)
        self->setFailedRequest(FailedRequest{QString(), type});
}

void AskAITabModel::setFailedRequest(std::optional<FailedRequest> request)
{
    // The offer depends on m_failedRequest, so it is read before and after the change. Clearing a
    // request that had no offer stays silent, while an offer that appears, goes or is replaced is
    // announced.
    const bool offered = !offeredModel().isEmpty();
    m_failedRequest = std::move(request);
    if (offered || !offeredModel().isEmpty())
        emit offeredModelChanged();
}

std::optional<AIModelInfo> AskAITabModel::offer() const
{
    // Worked out anew on each call and not stored, so a changed model choice or provider setting
    // is taken into account the next time it is read.
    if (!m_failedRequest || !m_viewModel)
        return std::nullopt;
    return m_viewModel->modelOfSetUpService();
}

QString AskAITabModel::offeredModel() const
{
    const std::optional<AIModelInfo> model = offer();
    return model ? modelAndServiceTitle(*model) : QString();
}

void AskAITabModel::askAgainWithOfferedModel()
{
    const std::optional<AIModelInfo> model = offer();
    // The repeat uses the transcript, context text and photos as they are now, not those the
    // failed request was sent with.
    const std::optional<QString> context = analysisContext();
    if (!model || !context)
        return;
    // A copy, because ask() and analyse() clear m_failedRequest before they wait.
    const FailedRequest failed = *m_failedRequest;
    // Chosen before the request starts, so that the repeat already runs with it.
    m_viewModel->services().modelPreferences.setSelectedModelId(model->id);
    setErrorText(QString());
    if (failed.analysis) {
        detached(analyse(*failed.analysis, *context, m_photos), QStringLiteral("Running an analysis"));
        return;
    }
    // The question waits in the field unless something else was typed since.
    if (m_question == failed.question)
        setQuestion(QString());
    detached(ask(failed.question, *context, m_photos), QStringLiteral("Asking about the recording"));
}

void AskAITabModel::openMessageWindow(const QString &messageId)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!m_viewModel || !m_viewModel->chatRoomService() || !AppServices::of(engine))
        return;
    AppServices::of(engine)->analysisWindows().open(*engine, *m_viewModel, messageId, m_photos);
}

bool AskAITabModel::importContextFile(const QUrl &file)
{
    QFile input(file.toLocalFile());
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // Stateless makes a character cut off at the end of the file an error, where a stateful
    // decoder would wait for more bytes. Errors are known only after decode(), hence the check
    // below it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(input.readAll());
    if (decoder.hasError())
        return false;
    setContextText(text);
    return true;
}

void AskAITabModel::addPhotos(const QList<QUrl> &files)
{
    // The limit is checked before each file, and files that are no images take no slot. With one
    // slot left and three files, the first unreadable, the second is added and the third is
    // dropped.
    for (const QUrl &file : files) {
        if (!canAddPhotos())
            break;
        const QImage image(file.toLocalFile());
        if (!image.isNull())
            m_photos.append(image);
    }
    emit photosChanged();
    // The list and the id are passed by value, so a later edit or a switch to another recording
    // does not change what this save writes or where.
    detached(savePhotos(m_photos, recordingId()), QStringLiteral("Saving the photos"));
}

void AskAITabModel::removePhoto(int index)
{
    if (index < 0 || index >= m_photos.size())
        return;
    // Later photos move down by one: of photos 0 to 3, removing 1 turns 2 and 3 into 1 and 2.
    // Since files are found by index, the whole list is saved again.
    m_photos.removeAt(index);
    emit photosChanged();
    detached(savePhotos(m_photos, recordingId()), QStringLiteral("Saving the photos"));
}

QCoro::Task<> AskAITabModel::savePhotos(QList<QImage> photos, QString recordingId)
{
    if (!m_viewModel)
        co_return;
    QPointer<AskAITabModel> self(this);
    auto saving = m_viewModel->services().recordings.replaceSessionPhotos(std::move(photos), recordingId);
    co_await std::move(saving);
    if (!self)
        co_return;
    // Raised only after the wait, so that views do not read the files again before they are
    // rewritten.
    ++self->m_photoRevision;
    emit self->photoRevisionChanged();
}

QUrl AskAITabModel::photoUrl(int index, int revision) const
{
    QUrl url = QUrl::fromLocalFile(SessionPhotos::sessionPhotoPath(recordingId(), index));
    // The fragment leaves the file path as it is but makes the URL a new one: going from #3 to #4
    // keeps a view from reusing the image cached under the old URL.
    url.setFragment(QString::number(revision));
    return url;
}

void AskAITabModel::loadPhotos()
{
    // Replaces the list without saving; with no view model it becomes empty.
    m_photos = m_viewModel ? m_viewModel->services().recordings.loadSessionPhotos(recordingId()) : QList<QImage>();
    emit photosChanged();
}

} // namespace quorvel

#include "moc_AskAITabModel.cpp"
