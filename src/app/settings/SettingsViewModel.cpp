#include "SettingsViewModel.h"

#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/Preferences.h"

namespace quorvel {

SettingsViewModel::SettingsViewModel(QObject *parent)
    : QObject(parent)
    , m_preferences(&Environment::current().preferences())
{
    // Saves happen on any thread; the window hears of them on its own.
    connect(m_preferences, &Preferences::saveFailureChanged, this, &SettingsViewModel::saveFailureChanged);
}

QString SettingsViewModel::saveFailure() const
{
    const std::optional<QString> reason = m_preferences ? m_preferences->saveFailure() : std::nullopt;
    return reason ? localized(QStringLiteral("The setting could not be saved: %1")).arg(*reason) : QString();
}

} // namespace quorvel

#include "moc_SettingsViewModel.cpp"
