#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppServices;

// The menu commands. Each only posts its in-process notification through
// the services' notification centre, which the library window observes;
// with no observer (the sign-in screen) nothing happens.
class Commands : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString toggleRecording READ toggleRecording CONSTANT)
    Q_PROPERTY(QString importAudio READ importAudio CONSTANT)
    Q_PROPERTY(QString focusSearch READ focusSearch CONSTANT)
    Q_PROPERTY(QString refreshLibrary READ refreshLibrary CONSTANT)
public:
    using QObject::QObject;

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    QString toggleRecording() const;
    QString importAudio() const;
    QString focusSearch() const;
    QString refreshLibrary() const;

    // Posts `name` with no user info.
    Q_INVOKABLE void postCommandNotification(const QString &name) const;

    // What a menu row shows for its action's shortcut (a key sequence
    // text), as this platform writes it: "shift+ctrl+i" shows "Ctrl+Shift+I".
    Q_INVOKABLE QString shortcutText(const QString &shortcut) const;

signals:
    void servicesChanged();

private:
    AppServices *m_services = nullptr;
};

} // namespace quorvel
