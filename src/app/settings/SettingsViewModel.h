#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class Preferences;

// The settings window's frame: whether the settings could be kept. Each
// change takes effect in memory at once and is saved to the preferences
// file; when that save fails (a full disk), the window says so near the
// settings, with the reason, until a later save succeeds, so that nothing
// looks kept that the next start would lose.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "The setting could not be saved: No space left on device", or empty.
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY saveFailureChanged)
public:
    // Follows the current environment's preferences.
    explicit SettingsViewModel(QObject *parent = nullptr);

    QString saveFailure() const;

signals:
    void saveFailureChanged();

private:
    QPointer<Preferences> m_preferences;
};

} // namespace quorvel
