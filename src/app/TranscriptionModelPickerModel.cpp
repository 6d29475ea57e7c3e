/*
 * Offers the transcription models to a picker while keeping no selection of its own. Reads and
 * writes go straight to the shared settings, whose change signal is passed on as
 * `selectedChanged`, so a choice made elsewhere shows here too. Titles, checked index and choice
 * all use positions in `allTranscriptionModels()`, which must therefore be the same list in the
 * same order for each of them.
 */
#include "TranscriptionModelPickerModel.h"

#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"

namespace quorvel {

TranscriptionModelPickerModel::TranscriptionModelPickerModel(QObject *parent)
    : QObject(parent)
{
    connect(&TranscriptionSettings::shared(), &TranscriptionSettings::selectedModelChanged, this,
            &TranscriptionModelPickerModel::selectedChanged);
}

QString TranscriptionModelPickerModel::selected() const
{
    return TranscriptionSettings::shared().selectedModel();
}

void TranscriptionModelPickerModel::setSelected(const QString &rawValue)
{
    TranscriptionSettings::shared().setSelectedModel(rawValue);
}

QString TranscriptionModelPickerModel::label() const
{
    // A stored value that matches no model is labelled as openAI, while `checkedIndex` gives -1
    // for it, so no entry is checked.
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
    return stored ? int(allTranscriptionModels().indexOf(*stored)) : -1;
}

void TranscriptionModelPickerModel::choose(int index)
{
    const QList<TranscriptionModel> &models = allTranscriptionModels();
    // An index outside the list, such as -1, leaves the setting as it is.
    if (index >= 0 && index < models.size())
        setSelected(rawValue(models.at(index)));
}

} // namespace quorvel

#include "moc_TranscriptionModelPickerModel.cpp"
