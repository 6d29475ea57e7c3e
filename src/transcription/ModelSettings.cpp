#include "ModelSettings.h"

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
    const std::optional<bool> stored = preferences.boolValue(defaultLocalModelKey);
    m_defaultLocalModel = stored.value_or(false);
    m_defaultLocalModelIsSet = stored.has_value();
    m_selectedModel = preferences.stringValue(selectedModelKey)
                          .value_or(SpeechEngine::recommendedModel(environment.paths().modelsFolder()));
    m_encoderComputeUnits = ComputeUnits(preferences.integerValue(encoderComputeUnitsKey).value_or(0));
    m_decoderComputeUnits = ComputeUnits(preferences.integerValue(decoderComputeUnitsKey).value_or(0));
}

void ModelSettings::setDefaultLocalModel(bool value)
{
    assertMainThread();
    const bool firstSetting = !m_defaultLocalModelIsSet;
    if (!assign(m_defaultLocalModel, value) && !firstSetting)
        return;
    m_defaultLocalModelIsSet = true;
    Environment::current().preferences().setValue(defaultLocalModelKey, value);
    // A first setting to the default changes where audio goes, if not the value.
    emit defaultLocalModelChanged();
}

std::optional<bool> ModelSettings::storedDefaultLocalModel() const
{
    return m_defaultLocalModelIsSet ? std::optional<bool>(m_defaultLocalModel) : std::nullopt;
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
