#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace quorvel {

namespace {
QString fromEnvironmentVariable(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QDir::cleanPath(QDir(value).absolutePath());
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
    return overridden.isEmpty() ? m_dataFolder + QStringLiteral("/models") : overridden;
}

} // namespace quorvel
