#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace quorvel {

namespace {
QString fromEnvironmentVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(QDir(value).absolutePath());
}

// The models installed with the program: an installed program lives in
// <prefix>/bin and its shared files in <prefix>/share/quorvel.
QString installedModelsFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvel/models"));
}

bool holdsAnything(const QString &folder)
{
    return !folder.isEmpty() && !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}
} // namespace

Paths Paths::fromEnvironment(const QString &applicationId)
{
    QString data = fromEnvironmentVariable("QUORVEL_DATA_DIR");
    if (data.isEmpty())
        data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + applicationId;
    QString documents = fromEnvironmentVariable("QUORVEL_DOCUMENTS_DIR");
    if (documents.isEmpty())
        documents = data + QStringLiteral("/Documents");
    return Paths(data, documents);
}

Paths::Paths(QString dataFolder, QString documentsFolder)
    : m_dataFolder(std::move(dataFolder))
    , m_documentsFolder(std::move(documentsFolder))
{
}

QString Paths::storeDatabaseFile() const
{
    return m_dataFolder + QStringLiteral("/store.sqlite");
}

QString Paths::modelsFolder() const
{
    const QString overridden = fromEnvironmentVariable("QUORVEL_MODELS_DIR");
    if (!overridden.isEmpty())
        return overridden;
    const QString own = userModelsFolder();
    if (holdsAnything(own))
        return own;
    const QString installed = installedModelsFolder();
    return holdsAnything(installed) ? installed : own;
}

QString Paths::userModelsFolder() const
{
    return m_dataFolder + QStringLiteral("/models");
}

} // namespace quorvel
