#pragma once

#include "app/actionitems/ActionItemListModel.h"
#include "app/actionitems/ActionItemsListViewModel.h"

#include "services/AccountSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The state of the action-items panel (ActionItemsPanel.qml), which the
// library window shows in its list column: an ActionItemsListViewModel over
// the session's action items, with its filter, sort order and search text
// for QML, its sections as the rows of `rows`, and the row actions started
// as tasks of their own. The library window hands it its search text.
// Main thread only.
class ActionItemsPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    // The library window's search text.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Indexes into `filterTitles` and `sortOptions`.
    Q_PROPERTY(int filter READ filterIndex WRITE setFilterIndex NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterTitles READ filterTitles CONSTANT)
    Q_PROPERTY(int sortOption READ sortIndex WRITE setSortIndex NOTIFY sortOptionChanged)
    // [{title, symbol}] in the sort menu's order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)
    Q_PROPERTY(quorvel::ActionItemListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyStateMessage READ emptyStateMessage NOTIFY listChanged)
public:
    explicit ActionItemsPanelModel(QObject *parent = nullptr);

    AccountSession *session() const { return m_session; }
    // A new session (or none) starts a new view model over its items.
    void setSession(AccountSession *session);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int filterIndex() const;
    void setFilterIndex(int index);
    QStringList filterTitles() const;
    int sortIndex() const;
    void setSortIndex(int index);
    QVariantList sortOptions() const;
    ActionItemListModel *rows() { return &m_rows; }
    // None while there is no session.
    ActionItemsListViewModel *viewModel() const { return m_viewModel; }
    bool isEmpty() const { return m_rows.rowCount() == 0; }
    QString emptyStateTitle() const;
    QString emptyStateMessage() const;

    // The panel came on screen: the service's live query starts (again)
    // and the view model takes the window's search text.
    Q_INVOKABLE void appear();
    // The row actions, on the shown item with that id; each runs to its
    // end even when the row goes meanwhile.
    Q_INVOKABLE void toggle(const QString &itemId);
    Q_INVOKABLE void remove(const QString &itemId);

signals:
    void sessionChanged();
    void searchTextChanged();
    void filterChanged();
    void sortOptionChanged();
    void listChanged();

private:
    void refresh();

    QPointer<AccountSession> m_session;
    QPointer<ActionItemsListViewModel> m_viewModel;
    QString m_searchText;
    ActionItemListModel m_rows;
};

} // namespace quorvel
