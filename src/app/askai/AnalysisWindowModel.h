#pragma once

#include "app/askai/ChatMessageListModel.h"
#include "workflows/RecordingWork.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The state of one analysis window (AnalysisWindow.qml): its one
// message, followed live through the recording's chat (no row once it is
// deleted), and the follow-up field. A follow-up is a question about the
// message: it goes out with the message's text as its context and comes
// back as a plain answer ("Default") in the chat, never as another copy of
// the analysis.
class AnalysisWindowModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the analysis window registry")
    Q_PROPERTY(quorvel::ChatMessageListModel *message READ message CONSTANT)
    Q_PROPERTY(bool messageExists READ messageExists NOTIFY messageExistsChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString followUp READ followUp WRITE setFollowUp NOTIFY followUpChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY followUpChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    AnalysisWindowModel(RecordingWork &work, QString messageId, QList<QImage> photos, QObject *parent = nullptr);

    ChatMessageListModel *message() const { return m_message; }
    bool messageExists() const { return m_message->count() > 0; }
    // The message's analysis title when it opened, else "Analysis".
    const QString &title() const { return m_title; }
    const QString &followUp() const { return m_followUp; }
    void setFollowUp(const QString &text);
    // Spaces and tabs trimmed, the field is not empty.
    bool canSend() const;
    bool busy() const;

    // Sends the trimmed follow-up and clears the field; nothing when it is blank.
    Q_INVOKABLE void sendFollowUp();
    // The bubble deleted the message: the window closes.
    Q_INVOKABLE void close() { emit closeRequested(); }

signals:
    void messageExistsChanged();
    void followUpChanged();
    void busyChanged();
    void closeRequested();

private:
    QPointer<RecordingWork> m_work;
    QList<QImage> m_photos;
    ChatMessageListModel *m_message;
    QString m_title;
    QString m_followUp;
};

} // namespace quorvel
