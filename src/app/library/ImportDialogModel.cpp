/*
 * Keeps the state of a file chooser: the folder on show and one problem text. Typed text goes
 * through take, which either moves the folder or passes a single file on to takeChosen, where
 * typed and clicked files meet the same check. Nothing is imported here: the chosen URLs go back
 * to the caller. The folder that remember stores is the one startFolder reads at the next start.
 */
#include "ImportDialogModel.h"

#include "app/components/TypedPath.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {

ImportDialogModel::ImportDialogModel(QObject *parent)
    : QObject(parent)
    , m_folder(QUrl::fromLocalFile(QDir::homePath()))
{
}

void ImportDialogModel::setFolder(const QUrl &folder)
{
    if (assignIfChanged(m_folder, folder))
        emit folderChanged();
}

QString ImportDialogModel::startFolder()
{
    const std::optional<QString> last =
        Environment::current().preferences().stringValue(QString::fromLatin1(lastFolderKey));
    // The stored folder may have been deleted or unmounted since, so it counts only while it is
    // still a directory.
    if (last && QFileInfo(*last).isDir())
        return *last;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return QFileInfo(music).isDir() ? music : QDir::homePath();
}

void ImportDialogModel::start()
{
    setFolder(QUrl::fromLocalFile(startFolder()));
    setProblem({});
}

void ImportDialogModel::goUp()
{
    QDir folder(folderPath());
    // At the root cdUp returns false, and the shown folder stays as it is.
    if (folder.cdUp())
        setFolder(QUrl::fromLocalFile(folder.absolutePath()));
}

QList<QUrl> ImportDialogModel::take(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return {};
    const QString path = TypedPath::resolve(typed, folderPath());
    const QFileInfo info(path);
    if (info.isDir()) {
        setFolder(QUrl::fromLocalFile(path));
        setProblem({});
        return {};
    }
    return takeChosen({QUrl::fromLocalFile(path)});
}

QList<QUrl> ImportDialogModel::takeChosen(const QList<QUrl> &files)
{
    for (const QUrl &file : files) {
        const QString path = file.toLocalFile();
        const QFileInfo info(path);
        // One bad file turns down the whole batch: with a.wav present and b.wav missing, nothing
        // is returned and the message names b.wav.
        if (info.isFile())
            continue;
        // A pipe, device or socket is there (or a link leads to one), but has
        // no contents to import: a pipe would hold the import waiting for a
        // writer.
        if (info.exists())
            setProblem(
                tr("%1 is not a regular file (it is a pipe, device or socket), so it cannot be imported.").arg(path));
        else
            setProblem(tr("There is no file or folder at %1.").arg(path));
        return {};
    }
    setProblem({});
    return files;
}

void ImportDialogModel::remember(const QList<QUrl> &files)
{
    // The first file alone decides: /a/x.wav and /b/y.wav together store /a.
    if (files.isEmpty() || !files.constFirst().isLocalFile())
        return;
    Environment::current().preferences().setValue(QString::fromLatin1(lastFolderKey),
                                                  QFileInfo(files.constFirst().toLocalFile()).absolutePath());
}

void ImportDialogModel::setProblem(const QString &problem)
{
    if (assignIfChanged(m_problem, problem))
        emit problemChanged();
}

} // namespace quorvel

#include "moc_ImportDialogModel.cpp"
