/*
 * Guards the shared engine with a mutex and ties it to the model state kept in the settings.
 * loadedEngine() returns the engine held, waits while a load is under way, or starts loadModel()
 * itself. loadModel() publishes Loading before it suspends and stores the engine before it
 * publishes Loaded; waiters rely on both. As either object can be destroyed during a wait, the
 * coroutines hold QPointers and test them after resuming.
 */
#include "ModelCoordinator.h"

#include "ModelSettings.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QPointer>

#include <qcorosignal.h>

#include <chrono>

namespace quorvel {

ModelCoordinator::ModelCoordinator(ModelSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void ModelCoordinator::setShouldShowModelSettings(bool value)
{
    if (assignIfChanged(m_shouldShowModelSettings, value))
        emit shouldShowModelSettingsChanged();
}

void ModelCoordinator::setModelLoadCompleted(bool value)
{
    if (assignIfChanged(m_modelLoadCompleted, value))
        emit modelLoadCompletedChanged();
}

std::shared_ptr<SpeechEngine> ModelCoordinator::speechEngine() const
{
    // The pointer is copied under the lock, so the caller's engine stays alive even if another
    // replaces it.
    QMutexLocker lock(&m_engineMutex);
    return m_speechEngine;
}

void ModelCoordinator::setSpeechEngine(std::shared_ptr<SpeechEngine> engine)
{
    {
        // The lock ends with this block, before the signal. QMutex is not recursive by default, so
        // a directly connected slot that calls speechEngine() would otherwise deadlock.
        QMutexLocker lock(&m_engineMutex);
        if (m_speechEngine == engine)
            return;
        m_speechEngine = std::move(engine);
    }
    emit speechEngineChanged();
}

bool ModelCoordinator::checkModelReady()
{
    const ModelSettings &settings = m_settings;
    // An engine alone is not enough: during a reload the previous one is still held while the
    // state is Loading, and the answer is false.
    const bool ready = !settings.localModels().isEmpty() && settings.modelState() == ModelSettings::ModelState::Loaded
        && hasSpeechEngine();
    // Queued even on the main thread: the caller gets the answer first.
    QMetaObject::invokeMethod(
        this, [this, ready] { setModelLoadCompleted(ready); }, Qt::QueuedConnection);
    return ready;
}

QString ModelCoordinator::missingModelAdvice()
{
    // Said to a user of the package, whose model comes with it: nothing
    // about a source folder they do not have.
    const Paths &paths = Environment::current().paths();
    // A variable that is set but empty counts as not set and leads to the general advice.
    if (!qEnvironmentVariableIsEmpty("QUORVEL_MODELS_DIR"))
        return QStringLiteral("QUORVEL_MODELS_DIR names %1, which holds none.").arg(paths.modelsFolder());
    return QStringLiteral("Quorvel's own model is not in %1: install Quorvel again. Or put a model of your "
                          "own into %2.")
        .arg(paths.installedModelsFolder(), paths.userModelsFolder());
}

QCoro::Task<> ModelCoordinator::loadModel()
{
    QPointer<ModelSettings> settings(&m_settings);
    QPointer<ModelCoordinator> self(this);
    const QString folder = Environment::current().paths().modelsFolder();
    const QString name = settings->selectedModel();
    const auto started = Environment::current().clock().now();
    settings->setLocalModels(SpeechEngine::availableModels(folder));
    // Set before the first suspension, so a loadedEngine() call that finds no engine meanwhile
    // waits for this load and does not start a second one.
    settings->setModelState(ModelSettings::ModelState::Loading);
    // Every compute-units choice runs on the CPU here; they are logged as the user set them.
    ConsoleLog::write(QStringLiteral("🔄 Loading speech model %1 (encoder compute units %2, decoder compute units %3)")
                          .arg(name)
                          .arg(int(settings->encoderComputeUnits()))
                          .arg(int(settings->decoderComputeUnits())));

    std::shared_ptr<SpeechEngine> engine;
    // The exception is carried out of the catch block so that the test for destroyed objects comes
    // first. A load that fails after they are gone ends quietly.
    std::exception_ptr failure;
    auto loading = SpeechEngine::loadAsync(folder, name);
    try {
        engine = co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !settings) // the services ended while loading
        co_return;
    if (failure) {
        // Leaving Loading releases the callers waiting in loadedEngine(). An engine from an
        // earlier load stays in place.
        settings->setModelState(ModelSettings::ModelState::Unloaded);
        ConsoleLog::write(QStringLiteral("❌ Speech model %1 could not be loaded").arg(name));
        std::rethrow_exception(failure);
    }
    settings->setLocalModelPath(folder + QLatin1Char('/') + name);
    // Must come before the state becomes Loaded: that change wakes waiters, which then look for
    // the engine.
    setSpeechEngine(std::move(engine));
    settings->setModelState(ModelSettings::ModelState::Loaded);
    const auto elapsed = std::chrono::duration<double>(Environment::current().clock().now() - started).count();
    ConsoleLog::write(QStringLiteral("✅ Speech model %1 loaded in %2 s").arg(name).arg(elapsed, 0, 'f', 2));
}

QCoro::Task<std::shared_ptr<SpeechEngine>> ModelCoordinator::loadedEngine()
{
    QPointer<ModelCoordinator> self(this);
    QPointer<ModelSettings> settings(&m_settings);
    // Tested again after each signal, since a change of state need not mean that an engine is
    // there. The pointers come first, so nothing is called on a destroyed object.
    while (self && settings && !speechEngine() && settings->modelState() == ModelSettings::ModelState::Loading) {
        auto changing = qCoro(settings.data(), &ModelSettings::modelStateChanged);
        co_await std::move(changing);
    }
    if (!self || !settings)
        throw AppError(QStringLiteral("ModelCoordinator"), -1, QStringLiteral("The speech engine was closed"));
    // An engine already held is returned whatever the state, so a run can get the previous one
    // during a reload.
    if (std::shared_ptr<SpeechEngine> engine = speechEngine())
        co_return engine;
    const QString folder = Environment::current().paths().modelsFolder();
    // A caller whose awaited load failed also arrives here and tries a load of its own.
    if (SpeechEngine::availableModels(folder).isEmpty())
        throw AppError(QStringLiteral("ModelCoordinator"), -1,
                       QStringLiteral("No on-device speech model is installed. ") + missingModelAdvice());
    auto loading = loadModel();
    co_await std::move(loading);
    // loadModel() returns normally when the coordinator was destroyed during the load, so this has
    // to be tested before the member is read.
    if (!self)
        throw AppError(QStringLiteral("ModelCoordinator"), -1, QStringLiteral("The speech engine was closed"));
    co_return speechEngine();
}

} // namespace quorvel

#include "moc_ModelCoordinator.cpp"
