#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace quorvel {

// A list model that turns the rows it shows into new ones one step at a
// time, so that a view keeps its scroll position, selection and delegates:
// the rows whose id is gone are removed (in runs, from the end), then the
// new list is walked in order, moving each kept row up to its place,
// inserting each new one, and reporting dataChanged for exactly the roles
// whose values changed. Never a reset for an ordinary change.
//
// Row: `QString id() const` and `QVariant value(int role) const` for the
// roles firstRole..lastRole. Ids are meant to be unique within a list; a
// list that repeats one still ends as exactly that list.
template<typename Row>
class SteppedListModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return m_rows[index.row()].value(role);
    }

protected:
    SteppedListModel(int firstRole, int lastRole, QObject *parent)
        : QAbstractListModel(parent)
        , m_firstRole(firstRole)
        , m_lastRole(lastRole)
    {
    }

    const QList<Row> &rows() const { return m_rows; }

    void applyRows(QList<Row> rows)
    {
        removeRowsNotIn(rows);
        for (int target = 0; target < rows.size(); ++target) {
            int found = target;
            while (found < m_rows.size() && m_rows[found].id() != rows[target].id())
                ++found;
            if (found == m_rows.size()) {
                beginInsertRows({}, target, target);
                m_rows.insert(target, std::move(rows[target]));
                endInsertRows();
                continue;
            }
            if (found != target) {
                beginMoveRows({}, found, found, {}, target);
                m_rows.move(found, target);
                endMoveRows();
            }
            updateRow(target, std::move(rows[target]));
        }
        // Only rows of an id that the old list repeated more often are left.
        if (m_rows.size() > rows.size()) {
            beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
            m_rows.remove(rows.size(), m_rows.size() - rows.size());
            endRemoveRows();
        }
    }

    // Sets the row's values in place, its id too, reporting dataChanged for
    // exactly the roles whose values changed; for a change of one row whose
    // place is known, without walking the whole list. The row is kept whole,
    // also its fields beyond the shown values.
    void updateRow(int row, Row values)
    {
        QList<int> roles;
        for (int role = m_firstRole; role <= m_lastRole; ++role) {
            if (m_rows[row].value(role) != values.value(role))
                roles.append(role);
        }
        m_rows[row] = std::move(values);
        if (!roles.isEmpty())
            emit dataChanged(index(row), index(row), roles);
    }

private:
    void removeRowsNotIn(const QList<Row> &rows)
    {
        QSet<QString> kept;
        for (const Row &row : rows)
            kept.insert(row.id());
        for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
            if (kept.contains(m_rows[last].id()))
                continue;
            int first = last;
            while (first > 0 && !kept.contains(m_rows[first - 1].id()))
                --first;
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
    }

    int m_firstRole;
    int m_lastRole;
    QList<Row> m_rows;
};

} // namespace quorvel
