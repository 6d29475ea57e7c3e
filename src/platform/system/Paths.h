#pragma once

#include <QString>

namespace quorvel {

// Where the application keeps its files. The data folder is the platform's
// per-application data location; the documents folder lies inside it, private
// to the application. QUORVEL_DATA_DIR and QUORVEL_DOCUMENTS_DIR override
// them (tests, portable use).
class Paths
{
public:
    // Folders from the environment and the platform's standard locations.
    static Paths fromEnvironment(const QString &applicationId);
    Paths(QString dataFolder, QString documentsFolder);

    const QString &dataFolder() const { return m_dataFolder; }
    const QString &documentsFolder() const { return m_documentsFolder; }

    // The SQLite file of the document store, which also holds the accounts.
    QString storeDatabaseFile() const;

    // The folder the on-device speech models are read from: QUORVEL_MODELS_DIR
    // when set; else the user's own models folder once it holds anything; else
    // the models installed with the program (<prefix>/share/quorvel/models),
    // when there are any; else the user's own folder.
    QString modelsFolder() const;

    // Where a user installs a speech model of their own (inside the data folder).
    QString userModelsFolder() const;

private:
    QString m_dataFolder;
    QString m_documentsFolder;
};

} // namespace quorvel
