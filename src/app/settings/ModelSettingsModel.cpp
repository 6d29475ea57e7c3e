/*
 * Joins the secret store, the provider configuration file and the speech-model settings into
 * values a settings view can show and change. Both ways of supplying the parts, the second
 * constructor and setAppServices, go through use(), which also connects the change signals; until
 * then the getters return empty or false values. A new key is checked in setKey, stored by a
 * detached task and reported back to keyKept, while a service address is written to the file at
 * once. Both paths end in the same error text and, on success, in the same notification.
 */
#include "ModelSettingsModel.h"

#include "app/shell/AppServices.h"

#include "models/NotificationNames.h"
#include "platform/providers/ProviderEndpoint.h"
#include "platform/providers/ProviderId.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QVariantMap>

namespace quorvel {

namespace {

// services() uses this both to look the variable up and to show its name, so the two cannot
// differ.
QString keyVariable(ProviderId provider)
{
    return QStringLiteral("QUORVEL_") + providerEnvironmentStem(provider) + QStringLiteral("_KEY");
}

bool validIndex(int index)
{
    // Must run before an index is cast to size_t, where -1 would turn into a huge position.
    return index >= 0 && index < int(allProviders.size());
}

// The task can outlive the call and the model. Name and key are therefore taken by value, and the
// model through a QPointer; the secret store is a plain pointer and must live until the task ends.
QCoro::Task<> storeKey(QPointer<ModelSettingsModel> model, SecretStore *secrets, QString name, QString key,
                       void (ModelSettingsModel::*report)(const QString &))
{
    QString failure;
    try {
        auto storing = secrets->store(name, key);
        co_await std::move(storing);
    } catch (const AppError &error) {
        failure = error.description();
    }
    // Looked at only after the wait, since the model may be destroyed during it; the outcome is
    // then dropped. An empty text reports success.
    if (model)
        ((*model).*report)(failure.isEmpty() ? QString()
                                             : QStringLiteral("The %1 key was not kept: %2").arg(name, failure));
}

} // namespace

ModelSettingsModel::ModelSettingsModel(QObject *parent)
    : QObject(parent)
{
}

ModelSettingsModel::ModelSettingsModel(SecretStore &secrets, ModelSettings &settings, ModelCoordinator &coordinator,
                                       QObject *parent)
    : QObject(parent)
{
    // m_appServices is not set on this path, and without it announceProviderSettings posts
    // nothing.
    use(secrets, settings, coordinator);
}

void ModelSettingsModel::setAppServices(AppServices *services)
{
    // The services are taken once. use() disconnects nothing, so running it again would leave the
    // earlier connections in place beside the new ones.
    if (m_appServices || !services)
        return;
    m_appServices = services;
    use(services->secrets(), services->modelSettings(), services->modelCoordinator());
    // Whatever was read before use() was an empty default, so all three groups of properties are
    // announced for another read.
    emit defaultLocalModelChanged();
    emit modelChanged();
    emit servicesChanged();
}

void ModelSettingsModel::use(SecretStore &secrets, ModelSettings &settings, ModelCoordinator &coordinator)
{
    m_secrets = &secrets;
    m_settings = &settings;
    m_coordinator = &coordinator;
    connect(&settings, &ModelSettings::defaultLocalModelChanged, this, &ModelSettingsModel::defaultLocalModelChanged);
    // The name, the state text and canLoadModel share one signal, so a change of state, selection
    // or installed models refreshes them together.
    connect(&settings, &ModelSettings::modelStateChanged, this, &ModelSettingsModel::modelChanged);
    connect(&settings, &ModelSettings::selectedModelChanged, this, &ModelSettingsModel::modelChanged);
    connect(&settings, &ModelSettings::localModelsChanged, this, &ModelSettingsModel::modelChanged);
    connect(m_secrets, &SecretStore::changed, this, &ModelSettingsModel::servicesChanged);
}

bool ModelSettingsModel::defaultLocalModel() const
{
    return m_settings && m_settings->defaultLocalModel();
}

void ModelSettingsModel::setDefaultLocalModel(bool on)
{
    // Nothing is emitted here: the change is heard through the connection to m_settings made in
    // use().
    if (m_settings)
        m_settings->setDefaultLocalModel(on);
}

QString ModelSettingsModel::modelName() const
{
    return m_settings ? m_settings->selectedModel() : QString();
}

QString ModelSettingsModel::modelStateText() const
{
    if (!m_settings)
        return QString();
    switch (m_settings->modelState()) {
    case ModelSettings::ModelState::Loaded:
    case ModelSettings::ModelState::Prewarmed:
        return tr("Ready");
    case ModelSettings::ModelState::Loading:
    case ModelSettings::ModelState::Prewarming:
        return tr("Loading…");
    case ModelSettings::ModelState::Downloading:
        return tr("Downloading…");
    default:
        break;
    }
    // Reached only in the states not handled above; the models folder then decides between a model
    // that is missing and one that is merely not loaded.
    if (SpeechEngine::availableModels(Environment::current().paths().modelsFolder()).isEmpty())
        return tr("Not installed. ") + ModelCoordinator::missingModelAdvice();
    return tr("Not loaded");
}

bool ModelSettingsModel::canLoadModel() const
{
    if (!m_settings)
        return false;
    const ModelSettings::ModelState state = m_settings->modelState();
    // A prewarmed model reads as "Ready" in modelStateText but can still be loaded.
    return state != ModelSettings::ModelState::Loaded && state != ModelSettings::ModelState::Loading;
}

QVariantList ModelSettingsModel::services() const
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Read afresh at each call, so an edit made outside the window shows at the next read; one
    // read serves all the rows.
    const OwnerOnlyIniFile::Sections file = OwnerOnlyIniFile(ProviderSettings::defaultConfigFilePath()).read();
    QVariantList services;
    if (!m_secrets)
        return services;
    for (ProviderId provider : allProviders) {
        const QString name = providerName(provider);
        const QString fromEnvironment = environment.value(keyVariable(provider));
        // The environment wins over the store, and a variable set to empty counts as unset: the
        // stored key is then used and fromEnvironment is false.
        const QString key = fromEnvironment.isEmpty() ? m_secrets->value(name).value_or(QString()) : fromEnvironment;
        // Taken before the append, and no provider is skipped, so it equals the position in
        // allProviders: the third row gets 2. setKey files its problems under the same number.
        const int index = int(services.size());
        services.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("hasKey"), !key.isEmpty()},
            {QStringLiteral("maskedKey"), key.isEmpty() ? QString() : SecretStore::masked(key)},
            {QStringLiteral("fromEnvironment"), !fromEnvironment.isEmpty()},
            {QStringLiteral("environmentVariable"), keyVariable(provider)},
            {QStringLiteral("serviceUrl"), file.value(name.toLower()).value(QStringLiteral("url"))},
            {QStringLiteral("keyProblem"), m_keyProblems.value(index)},
        });
    }
    return services;
}

QString ModelSettingsModel::keyStorageText() const
{
    if (!m_secrets)
        return QString();
    if (m_secrets->road() == SecretStore::Road::File)
        return tr("No secret store runs on this desktop: keys are kept in %1, readable only by you.")
            .arg(m_secrets->file());
    return tr("Keys are kept in the desktop's secret store.");
}

// A key of another form would be refused at every request, long after it
// was typed: it is refused here, where the user can still correct it.
bool ModelSettingsModel::setKey(int index, const QString &key)
{
    if (!validIndex(index) || !m_secrets)
        return false;
    const QString name = providerName(allProviders[size_t(index)]);
    const QString trimmed = key.trimmed();
    // An empty key passes the check and goes on to the store like a well-formed one.
    const QString problem = trimmed.isEmpty() || ProviderEndpoint::isPartialKey(trimmed)
        ? QString()
        : tr("Not kept: %1 keys have the form v2|<8 hexadecimal digits>|<16 characters>.").arg(name);
    // A row without a problem reads as an empty text, so one comparison covers both cases. Two
    // malformed keys in a row give the same text and emit once; a good key then removes the entry.
    if (m_keyProblems.value(index) != problem) {
        if (problem.isEmpty())
            m_keyProblems.remove(index);
        else
            m_keyProblems.insert(index, problem);
        emit servicesChanged();
    }
    if (!problem.isEmpty())
        return false;
    // Returning true means that the key was accepted for storing, not that it is stored: a failure
    // arrives later through keyKept.
    detached(storeKey(this, m_secrets, name, trimmed, &ModelSettingsModel::keyKept),
             QStringLiteral("Keeping a service key"));
    return true;
}

void ModelSettingsModel::setServiceUrl(int index, const QString &url)
{
    if (!validIndex(index))
        return;
    const QString name = providerName(allProviders[size_t(index)]);
    const OwnerOnlyIniFile file(ProviderSettings::defaultConfigFilePath());
    // Not written again, but announced: the file may have changed behind
    // the window, and what reads it must hear so.
    if (file.read().value(name.toLower()).value(QStringLiteral("url")) == url.trimmed()) {
        announceProviderSettings();
        return;
    }
    try {
        // When the write throws, the two lines after it are skipped: the earlier error is not
        // cleared and no change is announced.
        file.setValue(name, QStringLiteral("url"), url.trimmed());
        setKeyError(QString());
        announceProviderSettings();
    } catch (const AppError &error) {
        setKeyError(error.description());
    }
    // Sent after a failure too, so the view reads the address again from the file instead of
    // keeping the typed one.
    emit servicesChanged();
}

void ModelSettingsModel::keyKept(const QString &failure)
{
    setKeyError(failure);
    // A key that was not stored changes nothing for the readers of the provider settings, so they
    // are not notified.
    if (failure.isEmpty())
        announceProviderSettings();
}

void ModelSettingsModel::announceProviderSettings()
{
    if (m_appServices)
        m_appServices->notifications().post(NotificationNames::providerSettingsChanged);
}

void ModelSettingsModel::loadModel()
{
    // This also guards the pointer below: canLoadModel is false without m_settings, and use() sets
    // m_settings and m_coordinator together.
    if (canLoadModel())
        detached(m_coordinator->loadModel(), QStringLiteral("Loading the speech model"));
}

// Key storing and address writing share this text, so the later outcome replaces the earlier one,
// and a success of either clears it.
void ModelSettingsModel::setKeyError(const QString &error)
{
    if (assignIfChanged(m_keyError, error))
        emit keyErrorChanged();
}

} // namespace quorvel

#include "moc_ModelSettingsModel.cpp"
