#include "RunCancellation.h"

#include "platform/system/Detached.h"

namespace quorvel {

RunCancellation::RunCancellation(QObject *parent)
    : QObject(parent)
{
}

void RunCancellation::cancel()
{
    if (m_flag->exchange(true))
        return;
    m_stop.request_stop();
    emit changed();
}

void RunCancellation::keepRunning(QCoro::Task<> task)
{
    // settle() never throws: the label only matters if that ever changes.
    detached(std::move(task), QStringLiteral("A transcription step left by a cancelled run"));
}

} // namespace quorvel
