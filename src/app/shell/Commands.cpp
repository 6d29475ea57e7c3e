/*
 * Supplies QML with the notification names of the menu commands and posts whichever name it is
 * handed through the services' notification centre.
 */
#include "Commands.h"

#include "app/shell/AppServices.h"

#include "models/NotificationNames.h"
#include "platform/system/NotificationCenter.h"

#include <QKeySequence>

namespace quorvel {

QString Commands::toggleRecording() const
{
    return NotificationNames::toggleRecording;
}

QString Commands::importAudio() const
{
    return NotificationNames::importAudio;
}

QString Commands::focusSearch() const
{
    return NotificationNames::focusSearch;
}

QString Commands::refreshLibrary() const
{
    return NotificationNames::refreshLibrary;
}

void Commands::setServices(AppServices *services)
{
    // Setting the same pointer again emits nothing, so bindings on it are not evaluated anew.
    if (m_services == services)
        return;
    m_services = services;
    emit servicesChanged();
}

void Commands::postCommandNotification(const QString &name) const
{
    // Until services are set, a command is dropped silently.
    if (m_services)
        m_services->notifications().post(name);
}

QString Commands::shortcutText(const QString &shortcut) const
{
    // Parsing ignores case and modifier order; the native form puts both right.
    return QKeySequence::fromString(shortcut, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

} // namespace quorvel

#include "moc_Commands.cpp"
