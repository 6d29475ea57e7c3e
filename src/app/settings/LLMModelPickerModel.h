#pragma once

#include "ai/AIModelInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppServices;

class ModelPreferenceManager;

// The state of the language-model menu button (LLMModelPicker.qml).
// It holds no choice of its own: the label and the check mark are read from
// the preference manager each time, and choosing writes the manager's
// selectedModelId, so analyses and questions use the new model at once. In
// QML it is the type LLMModelPickerModel, since LLMModelPickerModel names
// the view.
class LLMModelPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString label READ label NOTIFY menuChanged)
    Q_PROPERTY(QStringList entryTitles READ entryTitles NOTIFY menuChanged)
    Q_PROPERTY(int checkedIndex READ checkedIndex NOTIFY menuChanged)
public:
    explicit LLMModelPickerModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    // The manager the picker reads and writes; the services' one unless
    // another is set first. Until one is, the menu is empty.
    void setPreferences(ModelPreferenceManager *preferences);

    // The selected model's name; "Model" when the selected id is not in the
    // catalogue.
    QString label();
    // The models' names in menu order, each with the service that answers
    // it ("GPT OSS 120B — Groq").
    QStringList entryTitles();
    // The menu row whose id is exactly the selected id; -1 when none is.
    int checkedIndex();

    // Selects the model of menu row `index` (a row out of range does nothing).
    Q_INVOKABLE void choose(int index);

    // A sorted copy of `models`: by name, ascending, locale-aware and
    // ignoring letter case. The menu is built from such a copy so that the
    // published catalogue keeps its own order.
    static QList<AIModelInfo> menuOrder(QList<AIModelInfo> models);

signals:
    void servicesChanged();
    void menuChanged();

private:
    QList<AIModelInfo> entries() const;

    QPointer<ModelPreferenceManager> m_preferences;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
