/*
 * Runs the share sheet as a small state machine: Choosing, then Sharing while the chat service
 * adds the participants, then Choosing again on success or Failed with a message. The contact list
 * holds the ticks, and the phase guards them while a share runs. canShare depends on the window's
 * chat, the ticks and the phase.
 */
#include "ShareRecordingViewModel.h"

#include "app/shell/AppServices.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"

#include <QPointer>

namespace quorvel {

ShareRecordingViewModel::ShareRecordingViewModel(QObject *parent)
    : RecordingDetailPart(parent)
{
    // These three signals cover the inputs of canShare; a further input would need its own
    // connection.
    connect(this, &RecordingDetailPart::changed, this, &ShareRecordingViewModel::canShareChanged);
    connect(this, &ShareRecordingViewModel::phaseChanged, this, &ShareRecordingViewModel::canShareChanged);
    connect(&m_contacts, &ShareContactListModel::selectionChanged, this, &ShareRecordingViewModel::canShareChanged);
}

bool ShareRecordingViewModel::hasChat() const
{
    return box() && box()->work() && box()->work()->chatRoomService();
}

bool ShareRecordingViewModel::canShare() const
{
    return hasChat() && m_contacts.hasSelection() && m_phase != Phase::Sharing;
}

void ShareRecordingViewModel::open()
{
    if (m_phase == Phase::Sharing)
        return;
    setPhase(Phase::Choosing);
    // Cleared before the load starts, since setContacts carries over whatever is ticked when the
    // contacts arrive.
    m_contacts.clearSelection();
    if (box() && box()->session() && box()->services())
        detached(m_contacts.load(box()->services()->store(), box()->session()->uid()),
                 QStringLiteral("Loading the contacts"));
}

void ShareRecordingViewModel::toggleSelection(const QString &uid)
{
    if (m_phase != Phase::Sharing)
        m_contacts.toggleSelection(uid);
}

void ShareRecordingViewModel::share()
{
    // This also ensures what shareWith relies on: it uses the box, its work and the chat service
    // without checking them.
    if (!canShare())
        return;
    // Set before the work starts, so that a second click finds canShare false.
    setPhase(Phase::Sharing);
    detached(shareWith(m_contacts.selectedUids()), QStringLiteral("Sharing the recording"));
}

QCoro::Task<> ShareRecordingViewModel::shareWith(QStringList uids)
{
    const QPointer<ShareRecordingViewModel> self(this);
    const QPointer<ChatRoomService> service = box()->work()->chatRoomService();
    QString failure;
    try {
        auto adding = service->addParticipants(uids);
        co_await std::move(adding);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error sharing recording: ") + error.description());
        failure = error.description();
    }
    if (!self)
        co_return;
    // The ticks are left alone, and canShare accepts the Failed phase, so the user can share again
    // at once.
    if (!failure.isEmpty()) {
        setPhase(Phase::Failed, failure);
        co_return;
    }
    // The phase is reset first, so handlers of shared already see the share as finished.
    setPhase(Phase::Choosing);
    emit shared();
}

// Another recording (or session) in the window: its sheet starts afresh.
void ShareRecordingViewModel::restart()
{
    // A running share keeps its phase, which blocks a second one until shareWith ends.
    if (m_phase != Phase::Sharing)
        setPhase(Phase::Choosing);
    m_contacts.clearSelection();
}

void ShareRecordingViewModel::setPhase(Phase phase, const QString &failureMessage)
{
    if (m_phase == phase && m_failureMessage == failureMessage)
        return;
    m_phase = phase;
    // Callers that pass no message clear the old one, so a failure text does not outlast the
    // Failed phase.
    m_failureMessage = failureMessage;
    emit phaseChanged();
}

} // namespace quorvel

#include "moc_ShareRecordingViewModel.cpp"
