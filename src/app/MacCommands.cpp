/*
 * Hands out notification names as strings and posts a given one to the shared NotificationCenter,
 * so a caller can trigger a command by name without knowing who handles it.
 */
#include "MacCommands.h"

#include "models/NotificationNames.h"
#include "platform/system/NotificationCenter.h"

namespace quorvel {

QString MacCommands::toggleRecording() const
{
    return NotificationNames::toggleRecording;
}

QString MacCommands::importAudio() const
{
    return NotificationNames::importAudio;
}

QString MacCommands::focusSearch() const
{
    return NotificationNames::focusSearch;
}

QString MacCommands::refreshLibrary() const
{
    return NotificationNames::refreshLibrary;
}

void MacCommands::postCommandNotification(const QString &name) const
{
    NotificationCenter::shared().post(name);
}

} // namespace quorvel
