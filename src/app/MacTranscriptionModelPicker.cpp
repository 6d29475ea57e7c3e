/*
 * Presents the transcription models as a menu over one choice, which is stored as a raw string in
 * the shared TranscriptionSettings and not copied here. Titles, the checked entry and choose() all
 * count positions in allTranscriptionModels(), so an index means the same model in each.
 */
#include "MacTranscriptionModelPicker.h"

#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"

namespace quorvel {

MacTranscriptionModelPicker::MacTranscriptionModelPicker(QObject *parent)
    : QObject(parent)
{
    connect(&TranscriptionSettings::shared(), &TranscriptionSettings::selectedModelChanged, this,
            &MacTranscriptionModelPicker::selectedChanged);
}

QString MacTranscriptionModelPicker::selected() const
{
    return TranscriptionSettings::shared().selectedModel();
}

void MacTranscriptionModelPicker::setSelected(const QString &rawValue)
{
    TranscriptionSettings::shared().setSelectedModel(rawValue);
}

QString MacTranscriptionModelPicker::label() const
{
    // A stored string that names no model shows the openAI title here, while checkedIndex()
    // returns -1 and no entry is ticked.
    return title(transcriptionModelFromRawValue(selected()).value_or(TranscriptionModel::openAI));
}

QStringList MacTranscriptionModelPicker::entryTitles() const
{
    QStringList titles;
    for (const TranscriptionModel model : allTranscriptionModels())
        titles.append(title(model));
    return titles;
}

int MacTranscriptionModelPicker::checkedIndex() const
{
    const std::optional<TranscriptionModel> stored = transcriptionModelFromRawValue(selected());
    return stored ? int(allTranscriptionModels().indexOf(*stored)) : -1;
}

void MacTranscriptionModelPicker::choose(int index)
{
    const QList<TranscriptionModel> &models = allTranscriptionModels();
    // An index outside the list, such as -1, leaves the stored choice as it is.
    if (index >= 0 && index < models.size())
        setSelected(rawValue(models.at(index)));
}

} // namespace quorvel
