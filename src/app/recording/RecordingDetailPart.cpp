/*
 * Ties a part of the recording window to its box, so that the box's content and tab changes reach
 * the part as one signal.
 */
#include "RecordingDetailPart.h"

namespace quorvel {

RecordingDetailPart::RecordingDetailPart(QObject *parent)
    : QObject(parent)
{
}

void RecordingDetailPart::setBox(RecordingDetailBox *box)
{
    if (m_box == box)
        return;
    if (m_box)
        disconnect(m_box, nullptr, this, nullptr);
    m_box = box;
    if (m_box) {
        connect(m_box, &RecordingDetailBox::contentChanged, this, &RecordingDetailPart::changed);
        connect(m_box, &RecordingDetailBox::tabChanged, this, &RecordingDetailPart::changed);
        connect(m_box, &RecordingDetailBox::workChanged, this, [this] { restart(); });
        connect(m_box, &RecordingDetailBox::sessionChanged, this, [this] { restart(); });
    }
    emit boxChanged();
    // Runs only once m_box holds the new box, since an override reads box() to find what to
    // follow.
    restart();
    emit changed();
}

} // namespace quorvel

#include "moc_RecordingDetailPart.cpp"
