/*
 * Drives the tour as one index into a step list that is built afresh on each call from
 * m_audioReady. Starting, moving and skipping go through setStep(), which turns a value out of
 * range into the end of the tour, signals the change and asks the window for a tab. The getters
 * and the card's position read the step through current(), which is empty while no tour runs.
 * TourLayout does the geometry.
 */
#include "RecordingTourModel.h"

#include "app/recording/TourLayout.h"

#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"

#include <QCoreApplication>
#include <QSizeF>

namespace quorvel {

namespace {

// Looks the text up under a context spelled without the namespace that tr() would put in front.
// Translations must be filed under this exact name, or the source text comes back.
QString translated(const char *text)
{
    return QCoreApplication::translate("RecordingTourModel", text);
}

} // namespace

RecordingTourModel::RecordingTourModel(QObject *parent)
    : QObject(parent)
{
}

QList<RecordingTourModel::Step> RecordingTourModel::steps(bool audioReady)
{
    // The fallback place counts when a step has no target or its element gives no valid bounds:
    // the composer's card then sits at the bottom, the toolbar's at the top right.
    QList<Step> list = {
        {translated("Title and details"), QStringLiteral("waveform"),
         translated("The recording's title, date and duration. Click the pencil next to the title to rename it."),
         QStringLiteral("title"), QStringLiteral("summary"), Qt::AlignCenter},
        {translated("Tabs"), QStringLiteral("rectangle.split.3x1"),
         translated("Switch between the summary, the transcript (editable), Ask AI for analyses and questions, "
                    "and the action items found in the recording."),
         QStringLiteral("tabs"), QStringLiteral("summary"), Qt::AlignCenter},
        {translated("One-click analyses"), QStringLiteral("wand.and.stars"),
         translated("In Ask AI, click a button to create that analysis from the transcript. The menu at the top "
                    "right chooses the AI model used."),
         QStringLiteral("chips"), QStringLiteral("ai"), Qt::AlignCenter},
        {translated("Ask your own question"), QStringLiteral("text.bubble"),
         translated("Type a question and press Return. Analyze lists more analyses; the speech bubble adds context "
                    "for the AI and the photo button chooses the photos sent with your requests."),
         QStringLiteral("composer"), QStringLiteral("ai"), Qt::AlignBottom | Qt::AlignHCenter},
        {translated("Edit, copy, share"), QStringLiteral("square.and.arrow.up"),
         translated("Every answer has buttons to edit, copy, share and delete it. The arrows button opens it in its "
                    "own window, where you can ask follow-up questions."),
         QString(), QStringLiteral("ai"), Qt::AlignCenter},
        {translated("Toolbar"), QStringLiteral("ellipsis.circle"),
         translated("At the top right of the window: copy or share the text of the current tab, and the \u22EF menu "
                    "to assign a project, share with contacts, export to PDF, Markdown or text, resample the audio "
                    "or delete the recording."),
         QString(), QStringLiteral("summary"), Qt::AlignTop | Qt::AlignRight},
    };
    if (audioReady) {
        // Index 2 puts the player right after Tabs and moves the later steps up by one: "One-click
        // analyses" is index 2 of six steps without audio, and index 3 of seven with it.
        list.insert(2,
                    {translated("Player"), QStringLiteral("play.circle.fill"),
                     translated("Play the audio, skip 15 seconds back or forward, or drag the slider. It appears "
                                "only when the audio file is on this computer."),
                     QStringLiteral("player"), QStringLiteral("summary"), Qt::AlignCenter});
    }
    return list;
}

void RecordingTourModel::setAudioReady(bool ready)
{
    if (ready == m_audioReady)
        return;
    m_audioReady = ready;
    // Both signals are needed: stepCount follows the list, while counterText, isLast and the
    // step's texts notify through stepChanged, although m_step keeps its value.
    emit stepsChanged();
    emit stepChanged();
}

std::optional<RecordingTourModel::Step> RecordingTourModel::current() const
{
    const QList<Step> list = steps(m_audioReady);
    if (m_step < 0 || m_step >= list.size())
        return std::nullopt;
    return list[m_step];
}

void RecordingTourModel::setStep(int step)
{
    const int count = stepCount();
    // One value stands for no tour: with six steps, 5 stays 5, while 6 and -4 both become -1.
    const int value = step >= 0 && step < count ? step : -1;
    // Setting the same step again is silent, so the window is not asked for its tab a second time.
    if (value == m_step)
        return;
    m_step = value;
    emit stepChanged();
    if (const std::optional<Step> shown = current()) {
        if (!shown->tab.isEmpty())
            emit tabRequested(shown->tab);
    } else {
        emit tabRequested(QStringLiteral("summary"));
    }
}

QString RecordingTourModel::title() const
{
    return current() ? current()->title : QString();
}

QString RecordingTourModel::icon() const
{
    return current() ? current()->icon : QString();
}

QString RecordingTourModel::text() const
{
    return current() ? current()->text : QString();
}

QString RecordingTourModel::target() const
{
    return current() ? current()->target : QString();
}

QString RecordingTourModel::counterText() const
{
    // Counted from 1 for the reader: m_step 2 of seven steps gives "3/7".
    return current() ? QStringLiteral("%1/%2").arg(m_step + 1).arg(stepCount()) : QString();
}

bool RecordingTourModel::startIfFirstTime()
{
    Preferences &preferences = Environment::current().preferences();
    const QString key = QString::fromLatin1(shownKey);
    if (preferences.boolValue(key).value_or(false))
        return false;
    // Stored before the tour starts, so a tour that is skipped or cut short does not start by
    // itself again. Calling start() directly leaves the preference alone.
    preferences.setValue(key, true);
    start();
    return true;
}

void RecordingTourModel::next()
{
    // Without this test, next() would move from -1 to 0 and start a tour nobody asked for.
    if (isRunning())
        setStep(isLast() ? -1 : m_step + 1);
}

void RecordingTourModel::previous()
{
    // At step 0 a move back would give -1 and end the tour, so the first step stays put.
    if (m_step > 0)
        setStep(m_step - 1);
}

QPointF RecordingTourModel::cardPosition(const QRectF &spot, qreal overlayWidth, qreal overlayHeight,
                                         qreal cardHeight) const
{
    // Validity is tested before the rectangle is grown: the margins alone would give an empty one
    // a width of 16 and a height of 12, and it would pass for a real target.
    const std::optional<QRectF> ring =
        spot.isValid() ? std::optional<QRectF>(TourLayout::ringRect(spot)) : std::nullopt;
    const Qt::Alignment fallback = current() ? current()->fallback : Qt::AlignCenter;
    return TourLayout::cardPosition(ring, QSizeF(overlayWidth, overlayHeight),
                                    QSizeF(TourLayout::cardWidth, cardHeight), fallback);
}

QRectF RecordingTourModel::ringRect(const QRectF &spot) const
{
    return TourLayout::ringRect(spot);
}

} // namespace quorvel

#include "moc_RecordingTourModel.cpp"
