#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class SecretStore;

// The state of the Models tab's on-device and key sections
// (qml/ModelSettings.qml): the "On-device transcription" switch (the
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
    // One map per service: name, maskedKey, hasKey, fromEnvironment, serviceUrl.
    Q_PROPERTY(QVariantList services READ services NOTIFY servicesChanged)
    Q_PROPERTY(QString keyStorageText READ keyStorageText NOTIFY servicesChanged)
    Q_PROPERTY(QString keyError READ keyError NOTIFY keyErrorChanged)

public:
    explicit ModelSettingsModel(QObject *parent = nullptr);
    ModelSettingsModel(SecretStore &secrets, QObject *parent);

    bool defaultLocalModel() const;
    void setDefaultLocalModel(bool on);
    QString modelName() const;
    QString modelStateText() const;
    bool canLoadModel() const;
    QVariantList services() const;
    QString keyStorageText() const;
    const QString &keyError() const { return m_keyError; }

    // Keeps `key` as the key of service `index` (empty removes it).
    Q_INVOKABLE void setKey(int index, const QString &key);
    // Keeps the service URL of service `index` in the settings file.
    Q_INVOKABLE void setServiceUrl(int index, const QString &url);
    // Loads the speech model again (after it was installed).
    Q_INVOKABLE void loadModel();

signals:
    void defaultLocalModelChanged();
    void modelChanged();
    void servicesChanged();
    void keyErrorChanged();

private:
    void setKeyError(const QString &error);

    SecretStore &m_secrets;
    QString m_keyError;
};

} // namespace quorvel
