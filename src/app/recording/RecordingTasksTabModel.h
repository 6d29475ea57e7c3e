#pragma once

#include "ai/AIModelInfo.h"
#include "models/ActionItem.h"
#include "models/ActionItemFilter.h"
#include "services/ActionItemService.h"
#include "workflows/RecordingWork.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The state and actions of the recording window's Tasks tab
// (RecordingTasksTab.qml): the stored action items of the recording's
// chat that pass the chosen filter (pending at first), newest first, with
// check-off and delete through the account's action-item store, and the
// extraction of new items from the transcript, with the reason when it
// saved none: a failure is never shown as an empty list.
class RecordingTasksTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QObject *service READ serviceObject WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterTitles READ filterTitles CONSTANT)
    // [{id, text, assignee, dueText, isCompleted}]
    Q_PROPERTY(QVariantList items READ itemList NOTIFY itemsChanged)
    Q_PROPERTY(bool isExtracting READ isExtracting NOTIFY isExtractingChanged)
    // Why the last extraction saved no items (the AI service is not set
    // up, it failed, its reply held no list); empty when none failed, or
    // when another model was chosen since.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // At a failure because the chosen model's service is not set up while
    // another is: the model of a set-up service to extract with instead
    // ("GPT 6 Luna — OpenAI"); empty otherwise.
    Q_PROPERTY(QString offeredModel READ offeredModel NOTIFY offeredModelChanged)
public:
    explicit RecordingTasksTabModel(QObject *parent = nullptr);

    QObject *viewModelObject() const;
    void setViewModel(QObject *viewModel);
    QObject *serviceObject() const;
    void setService(QObject *service);
    int filterIndex() const;
    void setFilterIndex(int index);
    ActionItemFilter filter() const { return m_filter; }
    QStringList filterTitles() const;
    bool isExtracting() const;
    QString failure() const;
    QString offeredModel() const;

    // The recording's items that pass the filter, newest created first (the
    // store's order kept among equals).
    QList<ActionItem> items() const;
    QVariantList itemList() const;

    // Runs the "Action Items" analysis over `transcript` and stores the
    // items of its reply; nothing while there is no transcript (null).
    Q_INVOKABLE void extract(const QVariant &transcript);
    // Chooses the offered model (for every later request too, as the model
    // menu would) and extracts with it; nothing when none is offered.
    Q_INVOKABLE void extractWithOfferedModel(const QVariant &transcript);
    Q_INVOKABLE void toggle(const QString &itemId);
    Q_INVOKABLE void remove(const QString &itemId);
    // Restarts the store's live query; the tab calls it each time it shows.
    Q_INVOKABLE void startListening();

signals:
    void viewModelChanged();
    void serviceChanged();
    void filterChanged();
    void itemsChanged();
    void isExtractingChanged();
    void failureChanged();
    void offeredModelChanged();

private:
    void modelChosen();
    QString chatId() const;
    std::optional<AIModelInfo> offer() const;
    std::optional<ActionItem> item(const QString &itemId) const;

    QPointer<RecordingWork> m_viewModel;
    // The model choice the offer follows, the shown work's.
    QMetaObject::Connection m_modelChoice;
    // The failure made with a model chosen before the current one, no
    // longer shown; empty when none.
    QString m_failureOfEarlierModel;
    QPointer<ActionItemService> m_service;
    ActionItemFilter m_filter = ActionItemFilter::pending;
};

} // namespace quorvel
