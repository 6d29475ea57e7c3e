#pragma once

#include <QMutex>
#include <QObject>

#include <qcorotask.h>

#include <memory>

namespace quorvel {

class ModelSettings;
class SpeechEngine;

// Holds the on-device speech engine and answers whether it is ready.
//
// loadModel() loads the model named by ModelSettings::selectedModel from the
// models folder off the main thread: the settings' localModels become the
// models present, modelState goes from loading to loaded (back to unloaded
// on failure) and the engine becomes speechEngine(). checkModelReady() may
// be called from any thread.
class ModelCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shouldShowModelSettings READ shouldShowModelSettings WRITE setShouldShowModelSettings NOTIFY
                   shouldShowModelSettingsChanged)
    Q_PROPERTY(bool modelLoadCompleted READ modelLoadCompleted NOTIFY modelLoadCompletedChanged)
    Q_PROPERTY(bool hasSpeechEngine READ hasSpeechEngine NOTIFY speechEngineChanged)

public:
    // Loads the model `settings` selects and publishes its state there;
    // `settings` outlives the coordinator.
    explicit ModelCoordinator(ModelSettings &settings, QObject *parent = nullptr);

    // How to install a speech model where none is found: where the program
    // looks, and how to put one there.
    static QString missingModelAdvice();

    bool shouldShowModelSettings() const { return m_shouldShowModelSettings; }
    void setShouldShowModelSettings(bool value);
    // The result of the latest readiness check, published on the main thread after the check returned.
    bool modelLoadCompleted() const { return m_modelLoadCompleted; }

    std::shared_ptr<SpeechEngine> speechEngine() const;
    bool hasSpeechEngine() const { return speechEngine() != nullptr; }
    void setSpeechEngine(std::shared_ptr<SpeechEngine> engine);

    // Ready when the settings list a local model, the model state is loaded
    // and an engine is present (tested in that order). Returns at once and
    // publishes the answer as modelLoadCompleted on the main thread later.
    bool checkModelReady();

    // Throws AppError when the model cannot be loaded.
    QCoro::Task<> loadModel();
    // The loaded engine for a run: waits for a load under way, or loads the
    // selected model when none is loaded. Throws AppError (domain
    // "ModelCoordinator") saying how to install a model when none is
    // present, or the loading error.
    QCoro::Task<std::shared_ptr<SpeechEngine>> loadedEngine();

signals:
    void shouldShowModelSettingsChanged();
    void modelLoadCompletedChanged();
    void speechEngineChanged();

private:
    void setModelLoadCompleted(bool value);

    bool m_shouldShowModelSettings = false;
    bool m_modelLoadCompleted = false;
    ModelSettings &m_settings;
    mutable QMutex m_engineMutex;
    std::shared_ptr<SpeechEngine> m_speechEngine;
};

} // namespace quorvel
