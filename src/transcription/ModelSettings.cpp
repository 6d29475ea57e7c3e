/*
 * Reads the stored choices once in the constructor and serves them from memory afterwards. Each
 * setter asserts the main thread and goes through assign(), so setting an equal value emits no
 * signal and stores nothing. The two fields that other threads read are written under the mutex,
 * and their signals go out after it is released.
 */
#include "ModelSettings.h"

#include "models/TranscriptionSettings.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"

namespace quorvel {

namespace {

const QString defaultLocalModelKey = QStringLiteral("defaultLocalModel");
const QString selectedModelKey = QStringLiteral("selectedModel");
const QString encoderComputeUnitsKey = QStringLiteral("encoderComputeUnits");
const QString decoderComputeUnitsKey = QStringLiteral("decoderComputeUnits");

template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ModelSettings::ModelSettings(QObject *parent)
    : QObject(parent)
{
    const Environment &environment = Environment::current();
    const Preferences &preferences = environment.preferences();
    // Only the presence of the key counts, not its value: with no stored switch, a stored cloud
    // choice gives false and none gives true.
    const bool cloudModelChosen = preferences.contains(QString::fromLatin1(TranscriptionSettings::preferenceKey));
    m_defaultLocalModel = preferences.boolValue(defaultLocalModelKey).value_or(!cloudModelChosen);
    // The argument of value_or is evaluated even when a model is stored, so the engine is asked on
    // each construction.
    m_selectedModel = preferences.stringValue(selectedModelKey)
                          .value_or(SpeechEngine::recommendedModel(environment.paths().modelsFolder()));
    m_encoderComputeUnits = ComputeUnits(preferences.integerValue(encoderComputeUnitsKey).value_or(0));
    m_decoderComputeUnits = ComputeUnits(preferences.integerValue(decoderComputeUnitsKey).value_or(0));
}

void ModelSettings::setDefaultLocalModel(bool value)
{
    assertMainThread();
    if (!assign(m_defaultLocalModel, value))
        return;
    Environment::current().preferences().setValue(defaultLocalModelKey, value);
    emit defaultLocalModelChanged();
}

QStringList ModelSettings::localModels() const
{
    QMutexLocker lock(&m_mutex);
    return m_localModels;
}

void ModelSettings::setLocalModels(const QStringList &value)
{
    assertMainThread();
    {
        // The lock ends with this block, before the emit: a directly connected slot may call
        // localModels(), which would deadlock on this non-recursive mutex.
        QMutexLocker lock(&m_mutex);
        if (!assign(m_localModels, value))
            return;
    }
    emit localModelsChanged();
}

void ModelSettings::setLocalModelPath(const QString &value)
{
    assertMainThread();
    if (assign(m_localModelPath, value))
        emit localModelPathChanged();
}

ModelSettings::ModelState ModelSettings::modelState() const
{
    QMutexLocker lock(&m_mutex);
    return m_modelState;
}

void ModelSettings::setModelState(ModelState value)
{
    assertMainThread();
    {
        QMutexLocker lock(&m_mutex);
        if (!assign(m_modelState, value))
            return;
    }
    emit modelStateChanged();
}

void ModelSettings::setSelectedModel(const QString &value)
{
    assertMainThread();
    if (assign(m_selectedModel, value))
        emit selectedModelChanged();
}

} // namespace quorvel

#include "moc_ModelSettings.cpp"
