#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppServices;
class ModelCoordinator;
class ModelSettings;
class SecretStore;

// The state of the Models tab's on-device and key sections
// (ModelSettings.qml): the "On-device transcription" switch (the
// preference "defaultLocalModel"), the speech model and its loading state,
// and one key field per AI service. A key is shown again only masked
// ("••••" and its last four characters); one set in the environment
// (QUORVEL_<SERVICE>_KEY) wins and is shown as such.
class ModelSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool defaultLocalModel READ defaultLocalModel WRITE setDefaultLocalModel NOTIFY defaultLocalModelChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelChanged)
    Q_PROPERTY(QString modelStateText READ modelStateText NOTIFY modelChanged)
    Q_PROPERTY(bool canLoadModel READ canLoadModel NOTIFY modelChanged)
    // One map per service: name, maskedKey, hasKey, fromEnvironment,
    // environmentVariable, serviceUrl, keyProblem (why the last key entered
    // was not kept; empty when it was).
    Q_PROPERTY(QVariantList services READ services NOTIFY servicesChanged)
    Q_PROPERTY(QString keyStorageText READ keyStorageText NOTIFY servicesChanged)
    Q_PROPERTY(QString keyError READ keyError NOTIFY keyErrorChanged)
    // Not `services`: that name is the AI services' list.
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *appServices WRITE setAppServices READ appServices NOTIFY modelChanged REQUIRED)

public:
    // QML's: nothing shows until `appServices` is set.
    explicit ModelSettingsModel(QObject *parent = nullptr);
    // All three outlive the model.
    ModelSettingsModel(SecretStore &secrets, ModelSettings &settings, ModelCoordinator &coordinator,
                       QObject *parent = nullptr);

    AppServices *appServices() const { return m_appServices; }
    void setAppServices(AppServices *services);

    bool defaultLocalModel() const;
    void setDefaultLocalModel(bool on);
    QString modelName() const;
    QString modelStateText() const;
    bool canLoadModel() const;
    QVariantList services() const;
    QString keyStorageText() const;
    const QString &keyError() const { return m_keyError; }

    // Keeps `key` as the key of service `index` (empty removes it). A key
    // not of the services' form is not kept: false, and the service's
    // keyProblem says why, beside its field.
    Q_INVOKABLE bool setKey(int index, const QString &key);
    // Keeps the service URL of service `index` in the settings file (and
    // announces the settings); one the file holds already is not written
    // again. Compared
    // with the file as it is now: it may have changed since the fields were
    // filled, and an address typed the same as the one they were filled
    // with must still be kept.
    Q_INVOKABLE void setServiceUrl(int index, const QString &url);
    // Reads the services' state again (the window shows it anew).
    Q_INVOKABLE void reload() { emit servicesChanged(); }
    // Loads the speech model again (after it was installed).
    Q_INVOKABLE void loadModel();

signals:
    void defaultLocalModelChanged();
    void modelChanged();
    void servicesChanged();
    void keyErrorChanged();

private:
    // A key was kept (`failure` empty) or not.
    void keyKept(const QString &failure);
    // Every recording's work takes up the keys and addresses as now kept.
    void announceProviderSettings();
    void setKeyError(const QString &error);
    void use(SecretStore &secrets, ModelSettings &settings, ModelCoordinator &coordinator);

    AppServices *m_appServices = nullptr;
    SecretStore *m_secrets = nullptr;
    ModelSettings *m_settings = nullptr;
    ModelCoordinator *m_coordinator = nullptr;
    QString m_keyError;
    // Per service index: why the key last entered there was not kept.
    QHash<int, QString> m_keyProblems;
};

} // namespace quorvel
