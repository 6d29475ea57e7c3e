#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// What the save dialogs (SaveFileDialog.qml) ask of the file system:
// where they start, which file a typed name means, and whether a chosen
// file is already there, so that replacing it is confirmed first.
class SaveLocations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)
public:
    explicit SaveLocations(QObject *parent = nullptr);

    // The user's documents folder, or the home folder when there is none.
    static QUrl documentsFolder();
    Q_INVOKABLE static bool exists(const QUrl &file);
    Q_INVOKABLE static bool isFolder(const QUrl &file);
    // The file a name typed in `folder` means: the name in that folder, or
    // the path it spells (TypedPath). None for a blank name.
    Q_INVOKABLE static QUrl fileIn(const QUrl &folder, const QString &typed);
    // The folder that holds `folder`; itself at the top.
    Q_INVOKABLE static QUrl parentFolder(const QUrl &folder);
};

} // namespace quorvel
