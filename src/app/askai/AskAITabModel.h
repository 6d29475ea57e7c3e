#pragma once

#include "app/askai/ChatMessageListModel.h"
#include "workflows/RecordingWork.h"

#include "models/AnalysisType.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// The state and actions of the Ask AI tab (AskAITab.qml): the chat's
// messages as a list model, the question being typed, the context text and
// the photos sent with every request, the edition's analysis chips and the
// "Analyze" menu. Questions and analyses go through the recording's view
// model, whose `loading` is the tab's busy flag; the answers come back as
// messages of the chat.
class AskAITabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModel NOTIFY viewModelChanged)
    // The recording's transcript as the window passes it; null while there is none.
    Q_PROPERTY(QVariant transcript READ transcript WRITE setTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    Q_PROPERTY(QString contextText READ contextText WRITE setContextText NOTIFY contextTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(QString errorText READ errorText WRITE setErrorText NOTIFY errorTextChanged)
    // After the tab's last question or analysis failed because the chosen
    // model's service is not set up while another is: the model of a set-up
    // service to ask it again with ("GPT 6 Luna — OpenAI"); empty otherwise.
    Q_PROPERTY(QString offeredModel READ offeredModel NOTIFY offeredModelChanged)
    Q_PROPERTY(int photoCount READ photoCount NOTIFY photosChanged)
    Q_PROPERTY(bool canAddPhotos READ canAddPhotos NOTIFY photosChanged)
    // Bumped each time the photo files have been rewritten.
    Q_PROPERTY(int photoRevision READ photoRevision NOTIFY photoRevisionChanged)
    Q_PROPERTY(QVariantList chips READ chips CONSTANT)
    Q_PROPERTY(QVariantList menuEntries READ menuEntries CONSTANT)
    Q_PROPERTY(quorvel::ChatMessageListModel *messages READ messages CONSTANT)
public:
    static constexpr auto additionalContextHeader = "\n\nAdditional context from the user:\n";

    explicit AskAITabModel(QObject *parent = nullptr);

    RecordingWork *viewModel() const { return m_viewModel; }
    QObject *viewModelObject() const;
    void setViewModel(QObject *viewModel);
    QVariant transcript() const;
    void setTranscript(const QVariant &transcript);
    bool hasTranscript() const { return m_transcript.has_value(); }
    const QString &question() const { return m_question; }
    void setQuestion(const QString &question);
    const QString &contextText() const { return m_contextText; }
    void setContextText(const QString &text);
    bool busy() const;
    bool canSend() const;
    const QString &errorText() const { return m_errorText; }
    void setErrorText(const QString &text);
    QString offeredModel() const;
    const QList<QImage> &photos() const { return m_photos; }
    int photoCount() const { return int(m_photos.size()); }
    bool canAddPhotos() const;
    int photoRevision() const { return m_photoRevision; }
    QVariantList chips() const;
    QVariantList menuEntries() const;
    ChatMessageListModel *messages() const { return m_messages; }

    // The transcript, then the header and the context text when there is
    // any; none without a transcript.
    std::optional<QString> analysisContext() const;
    QString recordingId() const;

    // Sends the trimmed question with the context and the photos as a plain
    // question ("Default"). The field is cleared at once; when the request
    // fails, the question comes back (unless something new was typed) and
    // errorText says why.
    Q_INVOKABLE void sendQuestion();
    // Runs the analysis titled `title` (a raw value) over the context and
    // the photos; "Action Items" also extracts the items of its reply.
    Q_INVOKABLE void runAnalysis(const QString &title);
    // Chooses the offered model (for every later request too, as the model
    // menu would) and asks the failed question, or runs the failed analysis,
    // again with it; nothing when none is offered.
    Q_INVOKABLE void askAgainWithOfferedModel();
    // Opens (or raises) the message's analysis window.
    Q_INVOKABLE void openMessageWindow(const QString &messageId);
    // Replaces the context text with a UTF-8 text file; a file that cannot
    // be read as UTF-8 text changes nothing. False then.
    Q_INVOKABLE bool importContextFile(const QUrl &file);
    // Appends the images among `files` while fewer than four photos are
    // attached, then rewrites the recording's photo files from the list.
    Q_INVOKABLE void addPhotos(const QList<QUrl> &files);
    Q_INVOKABLE void removePhoto(int index);
    // The photo file at `index`; `revision` (photoRevision) makes the views
    // read it again after it was rewritten.
    Q_INVOKABLE QUrl photoUrl(int index, int revision) const;
    // The photos saved with the recording.
    Q_INVOKABLE void loadPhotos();

    // The running question, for tests and views that wait on it.
    QCoro::Task<> ask(QString question, QString context, QList<QImage> photos);

signals:
    void viewModelChanged();
    void transcriptChanged();
    void questionChanged();
    void contextTextChanged();
    void busyChanged();
    void canSendChanged();
    void errorTextChanged();
    void offeredModelChanged();
    void photosChanged();
    void photoRevisionChanged();

private:
    // The tab's last request, kept while it failed: a question's text, or
    // an analysis (with the photos it was sent with).
    struct FailedRequest
    {
        QString question;
        std::optional<AnalysisType> analysis;
    };

    void bindMessages();
    std::optional<AIModelInfo> offer() const;
    void setFailedRequest(std::optional<FailedRequest> request);
    QCoro::Task<> analyse(AnalysisType type, QString context, QList<QImage> photos);
    QCoro::Task<> savePhotos(QList<QImage> photos, QString recordingId);

    QPointer<RecordingWork> m_viewModel;
    std::optional<QString> m_transcript;
    QString m_question;
    QString m_contextText;
    QString m_errorText;
    std::optional<FailedRequest> m_failedRequest;
    QList<QImage> m_photos;
    int m_photoRevision = 0;
    ChatMessageListModel *m_messages;
    QList<QMetaObject::Connection> m_viewModelConnections;
};

} // namespace quorvel
