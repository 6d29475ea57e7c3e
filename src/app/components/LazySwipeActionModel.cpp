/*
 * Switches a flag off on a press and back on when a single-shot timer fires, with both changes
 * going through setEnabled.
 */
#include "LazySwipeActionModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Clock.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/Environment.h"

namespace quorvel {

LazySwipeActionModel::LazySwipeActionModel(QObject *parent)
    : QObject(parent)
    , m_pause(Environment::current().clock().createTimer(this))
{
    m_pause->setSingleShot(true);
    connect(m_pause, &ClockTimer::timeout, this, [this] { setEnabled(true); });
}

void LazySwipeActionModel::pauseClicks()
{
    setEnabled(false);
    m_pause->start(clickPause);
}

void LazySwipeActionModel::setEnabled(bool enabled)
{
    // The signal follows real changes only, so a second press during the pause does not emit it
    // again.
    if (assignIfChanged(m_isEnabled, enabled))
        emit isEnabledChanged();
}

} // namespace quorvel

#include "moc_LazySwipeActionModel.cpp"
