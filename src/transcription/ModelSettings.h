#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quorvel {

// The user's on-device speech choices and the engine's loading state.
//
// Created on first use, it reads the preferences "defaultLocalModel",
// "selectedModel", "encoderComputeUnits" and "decoderComputeUnits" once;
// only a change of defaultLocalModel is written back. The switch is where
// runs go: a recording's audio leaves this computer only once the user
// chose a service for it. So a switch never set is on, unless the user
// already chose a cloud transcription model (an earlier version took that
// choice as the switch being off, and it keeps its meaning). An absent
// "selectedModel" means the engine's recommended model: the best one in
// the models folder. The compute-units values are kept as stored (on this
// platform every value means the CPU).
//
// Changes happen on the main thread; localModels and modelState may be
// read from any thread (the readiness check does).
class ModelSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool defaultLocalModel READ defaultLocalModel WRITE setDefaultLocalModel NOTIFY defaultLocalModelChanged)
    Q_PROPERTY(QStringList localModels READ localModels WRITE setLocalModels NOTIFY localModelsChanged)
    Q_PROPERTY(QString localModelPath READ localModelPath WRITE setLocalModelPath NOTIFY localModelPathChanged)
    Q_PROPERTY(ModelState modelState READ modelState WRITE setModelState NOTIFY modelStateChanged)
    Q_PROPERTY(QString selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)
    // Nothing changes these after creation.
    Q_PROPERTY(ComputeUnits encoderComputeUnits READ encoderComputeUnits CONSTANT)
    Q_PROPERTY(ComputeUnits decoderComputeUnits READ decoderComputeUnits CONSTANT)
    Q_PROPERTY(QStringList recommendedModels READ recommendedModels CONSTANT)
    Q_PROPERTY(QStringList supportedModels READ supportedModels CONSTANT)
    Q_PROPERTY(QStringList unsupportedModels READ unsupportedModels CONSTANT)

public:
    // The engine's model states; this system sets unloaded, loading and loaded.
    enum class ModelState { Unloading, Unloaded, Loading, Loaded, Prewarming, Prewarmed, Downloading, Downloaded };
    Q_ENUM(ModelState)

    // Compute units as stored: 0 CPU only, 1 CPU and GPU, 2 all, 3 CPU and
    // Neural Engine. Other stored integers are kept as they are.
    enum class ComputeUnits { CpuOnly = 0, CpuAndGpu = 1, All = 2, CpuAndNeuralEngine = 3 };
    Q_ENUM(ComputeUnits)

    explicit ModelSettings(QObject *parent = nullptr);

    bool defaultLocalModel() const { return m_defaultLocalModel; }
    void setDefaultLocalModel(bool value);
    QStringList localModels() const;
    void setLocalModels(const QStringList &value);
    QString localModelPath() const { return m_localModelPath; }
    void setLocalModelPath(const QString &value);
    ModelState modelState() const;
    void setModelState(ModelState value);
    QString selectedModel() const { return m_selectedModel; }
    void setSelectedModel(const QString &value);
    ComputeUnits encoderComputeUnits() const { return m_encoderComputeUnits; }
    ComputeUnits decoderComputeUnits() const { return m_decoderComputeUnits; }
    // The engine's lists of models for this machine; empty, as nothing asks it for them.
    QStringList recommendedModels() const { return {}; }
    QStringList supportedModels() const { return {}; }
    QStringList unsupportedModels() const { return {}; }

signals:
    void defaultLocalModelChanged();
    void localModelsChanged();
    void localModelPathChanged();
    void modelStateChanged();
    void selectedModelChanged();

private:
    mutable QMutex m_mutex; // guards the two fields read from other threads
    bool m_defaultLocalModel = true;
    QStringList m_localModels;
    QString m_localModelPath;
    ModelState m_modelState = ModelState::Unloaded;
    QString m_selectedModel;
    ComputeUnits m_encoderComputeUnits = ComputeUnits::CpuOnly;
    ComputeUnits m_decoderComputeUnits = ComputeUnits::CpuOnly;
};

} // namespace quorvel
