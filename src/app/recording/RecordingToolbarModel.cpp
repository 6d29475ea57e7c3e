/*
 * Serves the toolbar's state from the recording in the box and runs its actions: clipboard,
 * hand-over to another application, resampling. text() decides what copy() and openWith() take, so
 * both follow the tab in view. startResample() checks the recording, then leaves resample()
 * running as a detached coroutine whose outcome lands in the done flag or the failure text. The
 * setters signal only on a real change, and restart() clears both results of a resampling.
 */
#include "RecordingToolbarModel.h"

#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "platform/system/WholeFileWriter.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace quorvel {

RecordingToolbarModel::RecordingToolbarModel(QObject *parent)
    : RecordingDetailPart(parent)
    , m_openUrl(&QDesktopServices::openUrl)
{
}

void RecordingToolbarModel::restart()
{
    setResampleDone(false);
    setResampleFailure({});
}

QString RecordingToolbarModel::text() const
{
    if (!box())
        return {};
    // Tabs other than Summary fall to the transcript. A missing box and a missing text both end as
    // an empty string, which copy() and openWith() take as nothing to do.
    const std::optional<QString> text =
        box()->tab() == RecordingDetailBox::Tab::Summary ? box()->currentSummary() : box()->currentTranscript();
    return text.value_or(QString());
}

QString RecordingToolbarModel::copyToolTip() const
{
    // The Ask AI and Tasks tabs copy the transcript too: the tip says so
    // rather than naming the tab.
    const bool summary = box() && box()->tab() == RecordingDetailBox::Tab::Summary;
    return summary ? tr("Copy summary") : tr("Copy transcript");
}

bool RecordingToolbarModel::canResample() const
{
    return box() && box()->work() && box()->work()->hasLocalRecording();
}

bool RecordingToolbarModel::isResampling() const
{
    return box() && box()->work() && box()->work()->isResampling();
}

void RecordingToolbarModel::setResampleDone(bool done)
{
    if (assignIfChanged(m_resampleDone, done))
        emit resampleChanged();
}

void RecordingToolbarModel::setResampleFailure(const QString &failure)
{
    if (assignIfChanged(m_resampleFailure, failure))
        emit resampleChanged();
}

void RecordingToolbarModel::setOpenFailure(const QString &failure)
{
    if (assignIfChanged(m_openFailure, failure))
        emit openFailureChanged();
}

void RecordingToolbarModel::dismissFailures()
{
    setResampleFailure({});
    setOpenFailure({});
}

void RecordingToolbarModel::dismissFileTooLarge()
{
    if (box() && box()->work())
        box()->work()->setShowFileTooLargeAlert(false);
}

void RecordingToolbarModel::copy()
{
    const QString copied = text();
    if (copied.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copied);
}

bool RecordingToolbarModel::openWith()
{
    const QString shared = text();
    if (shared.isEmpty())
        return false;
    // A private file (a folder of its own, so it keeps a readable name);
    // the other application reads it after this returns, so it stays until
    // the application quits.
    const QString name = box()->tab() == RecordingDetailBox::Tab::Summary ? QStringLiteral("Summary.md")
                                                                          : QStringLiteral("Transcript.txt");
    // Declared outside the try because writeFile() can throw after the file was made: the path is
    // then still known and the leftover can be removed.
    QString path;
    QString failure;
    try {
        path = PrivateTemporaryFolder::makeFile(name, PrivateTemporaryFolder::location());
        WholeFileWriter::writeFile(path, shared.toUtf8(), WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!failure.isEmpty()) {
        PrivateTemporaryFolder::remove(path);
        setOpenFailure(tr("The text could not be written to a file: %1").arg(failure));
        return false;
    }
    // A false answer means nothing will read the file, so it goes at once instead of staying until
    // the application quits.
    if (!m_openUrl(QUrl::fromLocalFile(path))) {
        PrivateTemporaryFolder::remove(path);
        setOpenFailure(tr("No application could open the text."));
        return false;
    }
    setOpenFailure({});
    return true;
}

void RecordingToolbarModel::startResample()
{
    if (!canResample())
        return;
    // Cleared before the run starts, so a message that shows up later belongs to this run.
    setResampleFailure({});
    detached(resample(), QStringLiteral("Resampling a recording"));
}

QCoro::Task<> RecordingToolbarModel::resample()
{
    // Both are guarded because the coroutine outlives this call: while it waits, either object can
    // be deleted, and its QPointer then reads as null.
    QPointer<RecordingToolbarModel> self(this);
    QPointer<RecordingWork> model(box()->work());
    QString failure;
    try {
        auto resampling = model->resampleAudio();
        co_await resampling;
    } catch (const AppError &error) {
        failure = error.description();
    }
    // self is tested first, since box() is a member call and needs this object alive. A result for
    // a work that is no longer the box's is dropped, so one recording's outcome does not appear
    // under another.
    if (!self || !model || !box() || model != box()->work())
        co_return;
    if (failure.isEmpty()) {
        setResampleDone(true);
        co_return;
    }
    ConsoleLog::write(QStringLiteral("Resampling error: ") + failure);
    setResampleFailure(failure);
}

} // namespace quorvel

#include "moc_RecordingToolbarModel.cpp"
