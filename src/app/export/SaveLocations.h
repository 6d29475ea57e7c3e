#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// What the save dialogs (SaveFileDialog.qml) ask of the file system:
// where they start, and whether a chosen file is already there, so that
// replacing it is confirmed first.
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
};

} // namespace quorvel
