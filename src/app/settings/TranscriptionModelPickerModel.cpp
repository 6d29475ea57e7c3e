/*
 * Connects the menu button to the selected model in the shared TranscriptionSettings. The picker
 * keeps no copy: selected reads the raw value from the settings, and label and checkedIndex are
 * worked out from it. A choice is written to the settings, whose selectedModelChanged signal then
 * makes the view read again.
 */
#include "TranscriptionModelPickerModel.h"

#include "app/shell/AppServices.h"

#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"

namespace quorvel {

TranscriptionModelPickerModel::TranscriptionModelPickerModel(QObject *parent)
    : QObject(parent)
{
}

void TranscriptionModelPickerModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (m_services)
        connect(&m_services->transcriptionSettings(), &TranscriptionSettings::selectedModelChanged, this,
                &TranscriptionModelPickerModel::selectedChanged);
    emit selectedChanged();
    emit servicesChanged();
}

QString TranscriptionModelPickerModel::selected() const
{
    return m_services ? m_services->transcriptionSettings().selectedModel() : QString();
}

void TranscriptionModelPickerModel::setSelected(const QString &rawValue)
{
    // Nothing is emitted here; the settings' own signal, connected in setServices, announces the
    // change.
    if (m_services)
        m_services->transcriptionSettings().setSelectedModel(rawValue);
}

QString TranscriptionModelPickerModel::label() const
{
    return title(transcriptionModelFromRawValue(selected()).value_or(TranscriptionModel::openAI));
}

QStringList TranscriptionModelPickerModel::entryTitles() const
{
    QStringList titles;
    for (const TranscriptionModel model : allTranscriptionModels())
        titles.append(title(model));
    return titles;
}

int TranscriptionModelPickerModel::checkedIndex() const
{
    const std::optional<TranscriptionModel> stored = transcriptionModelFromRawValue(selected());
    // Unlike label, this has no fallback: for a stored text that names no case, the button shows
    // the openAI title while no row is checked.
    return stored ? int(allTranscriptionModels().indexOf(*stored)) : -1;
}

void TranscriptionModelPickerModel::choose(int index)
{
    const QList<TranscriptionModel> &models = allTranscriptionModels();
    // Rows follow the order of allTranscriptionModels, as in entryTitles, so an index means the
    // same in both.
    if (index >= 0 && index < models.size())
        setSelected(rawValue(models.at(index)));
}

} // namespace quorvel

#include "moc_TranscriptionModelPickerModel.cpp"
