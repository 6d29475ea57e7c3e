#pragma once

#include "app/recording/RecordingDetailBox.h"

#include <QObject>
#include <QPointer>

namespace quorvel {

// What every part of the recording window (a tab, the details panel, the
// toolbar) shares: the window's state it draws from, and one `changed`
// signal that follows the box's `contentChanged` and tab, so one revision
// counter redraws every part. `restart` runs when the box is set and
// whenever it shows another item or session.
class RecordingDetailPart : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quorvel::RecordingDetailBox *box READ box WRITE setBox NOTIFY boxChanged)
public:
    RecordingDetailBox *box() const { return m_box; }
    void setBox(RecordingDetailBox *box);

signals:
    void boxChanged();
    void changed();

protected:
    explicit RecordingDetailPart(QObject *parent = nullptr);
    virtual void restart() { }

private:
    QPointer<RecordingDetailBox> m_box;
};

} // namespace quorvel
