#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

class AppServices;
class SyncFolder;

// The "Sync folder" section of the Account settings: the folder the
// recordings are mirrored into (shown by its path), its state in words,
// choosing a folder, and "Stop syncing". A newly chosen folder that can be
// used is set up at once (watched, synced both ways, what it lacks
// uploaded); stopping leaves the files already copied where they are.
class SyncFolderSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isSet READ isSet NOTIFY folderChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY folderChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY folderChanged)
    Q_PROPERTY(QString folderText READ folderText NOTIFY folderChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY folderChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY folderChanged)
    Q_PROPERTY(QString problemText READ problemText NOTIFY folderChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY folderChanged)
    Q_PROPERTY(QString chooseTitle READ chooseTitle NOTIFY folderChanged)
public:
    explicit SyncFolderSettingsModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    bool isSet() const;
    bool isAvailable() const;
    bool isUnavailable() const;
    // The chosen folder's path, or "Not set".
    QString folderText() const;
    // Where the folder chooser opens: the chosen folder, else the home folder.
    QUrl folderUrl() const;
    // "Syncing", "Checking…", "Unavailable" or "Off: recordings stay on
    // this computer only".
    QString stateText() const;
    // Why an unavailable folder cannot be used; empty otherwise.
    QString problemText() const;
    QString noteText() const;
    // "Choose…" or "Change…".
    QString chooseTitle() const;

    // The folder chooser's answer: stores it and, once it can be used, sets
    // the mirror up in the background.
    Q_INVOKABLE void chooseFolder(const QUrl &folder);
    // A path typed or pasted into the folder field (TypedPath, relative to
    // the home folder), used and checked as a chosen folder is. Empty text,
    // or the folder already in use, changes nothing.
    Q_INVOKABLE void chooseTypedFolder(const QString &text);
    Q_INVOKABLE void stopSyncing();
    // chooseFolder's and chooseTypedFolder's work, awaited by tests.
    QCoro::Task<> useFolder(QString path);
    QCoro::Task<> useTypedFolder(QString text);

signals:
    void servicesChanged();
    void folderChanged();

private:
    SyncFolder *folder() const;

    AppServices *m_services = nullptr;
};

} // namespace quorvel
