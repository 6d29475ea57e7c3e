#include "AnalysisWindowModel.h"

#include "workflows/RecordingWork.h"

#include "platform/system/Detached.h"
#include "services/UserService.h"

namespace quorvel {

namespace {

// A follow-up's answer is stored as the kind of the analysis it follows, so
// that it is listed and exported with it. Two kinds are not passed on: a
// message without one would make the answer "Clean Transcription", which the
// tab never shows (the answer would be lost from view), and a prose answer
// stored as "Action Items" could be taken for the items by an extraction
// running at the same time (it waits for the room's next "Action Items"
// message). Those answers are plain answers ("Default").
AnalysisType followUpType(const Message &shown)
{
    if (!shown.analysisType || *shown.analysisType == AnalysisType::actionItems)
        return AnalysisType::defaultType;
    return *shown.analysisType;
}

} // namespace

AnalysisWindowModel::AnalysisWindowModel(RecordingWork &work, QString messageId, QList<QImage> photos, QObject *parent)
    : QObject(parent)
    , m_work(&work)
    , m_photos(std::move(photos))
    , m_message(new ChatMessageListModel(this))
    , m_title(tr("Analysis"))
{
    m_message->setOnlyMessageId(messageId);
    m_message->setSources(work.chatRoomService(), nullptr, work.accountUid());
    if (const std::optional<Message> shown = m_message->messageAt(0); shown && shown->analysisType)
        m_title = rawValue(*shown->analysisType);
    connect(m_message, &ChatMessageListModel::countChanged, this, &AnalysisWindowModel::messageExistsChanged);
    connect(&work, &RecordingWork::loadingChanged, this, &AnalysisWindowModel::busyChanged);
}

void AnalysisWindowModel::setFollowUp(const QString &text)
{
    if (text == m_followUp)
        return;
    m_followUp = text;
    emit followUpChanged();
}

bool AnalysisWindowModel::canSend() const
{
    for (const QChar c : m_followUp) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

bool AnalysisWindowModel::busy() const
{
    return m_work && m_work->loading();
}

void AnalysisWindowModel::sendFollowUp()
{
    const QString question = m_followUp.trimmed();
    const std::optional<Message> shown = m_message->messageAt(0);
    if (question.isEmpty() || !shown)
        return;
    setFollowUp(QString());
    if (m_work)
        detached(m_work->askQuestion(question, shown->messageText, m_photos, followUpType(*shown)),
                 QStringLiteral("Asking a follow-up"));
}

} // namespace quorvel

#include "moc_AnalysisWindowModel.cpp"
