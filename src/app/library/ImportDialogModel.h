#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The state of the audio importer (ImportDialog.qml): the folder it
// shows and its location field. It opens in the folder of the last import
// while that folder is there, else in the user's Music folder, else in the
// home folder. A path typed or pasted into the location field is taken: a
// folder is shown, a file is chosen; anything else is said. Files chosen in
// the list are checked the same way.
class ImportDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString folderPath READ folderPath NOTIFY folderChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
public:
    static constexpr auto lastFolderKey = "lastImportFolder";

    explicit ImportDialogModel(QObject *parent = nullptr);

    QUrl folder() const { return m_folder; }
    void setFolder(const QUrl &folder);
    QString folderPath() const { return m_folder.toLocalFile(); }
    const QString &problem() const { return m_problem; }

    // The folder the importer opens in.
    static QString startFolder();

    // Shows the start folder, with nothing said.
    Q_INVOKABLE void start();
    Q_INVOKABLE void goUp();
    // The typed or pasted location: a path (absolute, "~/…", or relative
    // to the shown folder) or a file URL, with surrounding blanks and quotes
    // left out. Returns the file it names; a folder is shown instead.
    Q_INVOKABLE QList<QUrl> take(const QString &typed);
    // The files chosen in the list (clicked, double-clicked): all of them
    // when each is a regular file, a link to one included; else none, and
    // the first that is not is said.
    Q_INVOKABLE QList<QUrl> takeChosen(const QList<QUrl> &files);
    // The files were imported: the next import starts in their folder.
    Q_INVOKABLE void remember(const QList<QUrl> &files);

signals:
    void folderChanged();
    void problemChanged();

private:
    void setProblem(const QString &problem);

    QUrl m_folder;
    QString m_problem;
};

} // namespace quorvel
