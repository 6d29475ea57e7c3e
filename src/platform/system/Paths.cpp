/*
 * Works out the application's folders from environment variables, Qt's standard locations and the
 * place of the executable. The data and documents folders are fixed when the object is built,
 * while the models folder is looked up anew at each modelsFolder call, so a model installed later
 * is found without a restart.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {

namespace {
QString fromEnvironmentVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset, and a relative path is taken from the current folder.
    return value.isEmpty() ? QString() : QDir::cleanPath(QDir(value).absolutePath());
}

// Whether a model's folder is in `folder`: one that holds the model's file.
bool holdsAModel(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QDir models(folder);
    for (const QString &name : models.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(models.filePath(name + QLatin1Char('/') + QLatin1String(Paths::modelFileName))).isFile())
            return true;
    }
    return false;
}
} // namespace

Paths Paths::fromEnvironment(const QString &applicationId)
{
    QString data = fromEnvironmentVariable("QUORVEL_DATA_DIR");
    if (data.isEmpty())
        data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + applicationId;
    QString documents = fromEnvironmentVariable("QUORVEL_DOCUMENTS_DIR");
    // The documents follow an overridden data folder: with QUORVEL_DATA_DIR=/x alone they are in
    // /x/Documents.
    if (documents.isEmpty())
        documents = data + QStringLiteral("/Documents");
    return Paths(data, documents);
}

Paths::Paths(QString dataFolder, QString documentsFolder, QString installedModelsFolder)
    : m_dataFolder(std::move(dataFolder))
    , m_documentsFolder(std::move(documentsFolder))
    , m_installedModelsFolder(std::move(installedModelsFolder))
{
}

// An installed program lives in <prefix>/bin and its shared files in
// <prefix>/share/quorvel.
QString Paths::defaultInstalledModelsFolder()
{
    // applicationDirPath needs the application object; holdsAModel takes the empty result as a
    // folder without a model.
    if (!QCoreApplication::instance())
        return {};
    // From /usr/bin this gives /usr/share/quorvel/models.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvel/models"));
}

QString Paths::storeDatabaseFile() const
{
    return m_dataFolder + QStringLiteral("/store.sqlite");
}

QString Paths::modelsFolder() const
{
    // The override wins without a look for a model in it.
    const QString overridden = fromEnvironmentVariable("QUORVEL_MODELS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString own = userModelsFolder();
    if (holdsAModel(own))
        return own;
    return holdsAModel(m_installedModelsFolder) ? m_installedModelsFolder : own;
}

QString Paths::userModelsFolder() const
{
    return m_dataFolder + QStringLiteral("/models");
}

} // namespace quorvel
