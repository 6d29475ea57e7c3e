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
    // `installedModelsFolder`: where the models installed with the program
    // are, <prefix>/share/quorvel/models by default.
    Paths(QString dataFolder, QString documentsFolder, QString installedModelsFolder = defaultInstalledModelsFolder());

    // The file a speech model's folder holds (the model folder is named after
    // the model).
    static constexpr const char *modelFileName = "model.qwt";
    static QString defaultInstalledModelsFolder();

    const QString &dataFolder() const { return m_dataFolder; }
    const QString &documentsFolder() const { return m_documentsFolder; }

    // The SQLite file of the document store, which also holds the accounts.
    QString storeDatabaseFile() const;

    // The folder the on-device speech models are read from: QUORVEL_MODELS_DIR
    // when set; else the user's own models folder once it holds a model (an
    // empty folder, or one of folders without a model, hides nothing); else
    // the models installed with the program, when there are any; else the
    // user's own folder.
    QString modelsFolder() const;

    // Where a user installs a speech model of their own (inside the data folder).
    QString userModelsFolder() const;
    const QString &installedModelsFolder() const { return m_installedModelsFolder; }

private:
    QString m_dataFolder;
    QString m_documentsFolder;
    QString m_installedModelsFolder;
};

} // namespace quorvel
