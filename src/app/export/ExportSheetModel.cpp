/*
 * Takes an export through two detached steps: a worker generates a file in a temporary folder,
 * then, once a target is chosen, another copies it there. Both work on values handed to them and
 * share ownership of the folder, so the sheet can close at any time. When a step resumes it first
 * checks that the sheet still exists and that its opening is still the current one. m_isExporting
 * covers both steps and keeps them from overlapping.
 */
#include "ExportSheetModel.h"

#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "platform/system/WholeFileWriter.h"
#include "services/ExportService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

namespace quorvel {

namespace {

// The file made, or why none was.
struct Generated
{
    // Without a value no file was made; the failure text may then still be empty.
    std::optional<QString> file;
    QString failure;
};

// Runs on a worker thread. The service is created here and everything else comes in as arguments,
// so nothing is shared with the sheet's members.
Generated generateExportFile(const QString &folder, std::stop_token stop, ExportFormat format, const ExportData &data,
                             const ExportContent &content)
{
    const ExportService service(folder, std::move(stop));
    std::optional<QString> file;
    switch (format) {
    case ExportFormat::pdf: {
        // PDF alone goes through a laid-out document, which must live until exportPDF() returns;
        // the other formats are written straight from the data.
        const std::unique_ptr<QTextDocument> document = service.makeExportAttributedString(data, content);
        file = service.exportPDF(*document, data.title);
        break;
    }
    case ExportFormat::markdown:
        file = service.exportMarkdown(data, content);
        break;
    case ExportFormat::plainText:
        file = service.exportPlainText(data, content);
        break;
    }
    return {file, service.failure()};
}

// The work holds the folder, so that it goes with the work when the sheet
// has let it go, even when nothing resumes afterwards (the application quit).
QCoro::Task<Generated> generateOffThread(std::shared_ptr<QTemporaryDir> folder, std::stop_token stop,
                                         ExportFormat format, ExportData data, ExportContent content)
{
    return runOffThread(
        [folder = std::move(folder), stop = std::move(stop), format, data = std::move(data),
         content = std::move(content)] { return generateExportFile(folder->path(), stop, format, data, content); });
}

// Written whole beside the target and renamed over it: an existing file is
// replaced whole, or kept as it was when anything fails. Gives why it
// failed, or nothing.
QString copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return ExportSheetModel::tr("The exported file could not be read: %1").arg(source.errorString());
    try {
        WholeFileWriter target(to, WholeFileWriter::Access::likeTarget);
        // Copied in pieces of 1 MiB, so a large export is never held in memory whole.
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            // Nothing read before the end means a read error. Returning here skips commit(), so an
            // existing target is kept.
            if (chunk.isEmpty())
                return ExportSheetModel::tr("The exported file could not be read: %1").arg(source.errorString());
            target.write(chunk);
        }
        target.commit();
    } catch (const AppError &error) {
        return error.description();
    }
    return {};
}

QCoro::Task<QString> copyOffThread(std::shared_ptr<QTemporaryDir> folder, QString from, QString to)
{
    return runOffThread([folder = std::move(folder), from = std::move(from), to = std::move(to)] {
        QString failure = copyFile(from, to);
        // Removed whether or not the copy succeeded; after a failed save the file has to be
        // generated again.
        QFile::remove(from);
        return failure;
    });
}

} // namespace

ExportSheetModel::ExportSheetModel(QObject *parent)
    : RecordingDetailPart(parent)
{
}

ExportSheetModel::~ExportSheetModel()
{
    close();
}

QStringList ExportSheetModel::formats()
{
    QStringList names;
    for (ExportFormat format : allExportFormats())
        names.append(rawValue(format));
    return names;
}

void ExportSheetModel::setFormat(int format)
{
    // The number is a position in allExportFormats(), while format() returns the enum's own value,
    // so both must count the formats in the same order. Positions out of range and the current
    // format are ignored.
    if (format < 0 || format >= allExportFormats().size() || format == int(m_format))
        return;
    m_format = allExportFormats().at(format);
    emit contentChanged();
}

// The pointer to member lets the four switches share one compare-and-notify step.
void ExportSheetModel::setContent(bool ExportContent::*field, bool include)
{
    if (assignIfChanged(m_content.*field, include))
        emit contentChanged();
}

void ExportSheetModel::setIncludeTranscription(bool include)
{
    setContent(&ExportContent::includeTranscription, include);
}

void ExportSheetModel::setIncludeSummary(bool include)
{
    setContent(&ExportContent::includeSummary, include);
}

void ExportSheetModel::setIncludeAnalyses(bool include)
{
    setContent(&ExportContent::includeAnalyses, include);
}

void ExportSheetModel::setIncludeMetadata(bool include)
{
    setContent(&ExportContent::includeMetadata, include);
}

QString ExportSheetModel::suggestedFileName() const
{
    return suggestedExportFileName(m_data.title, m_format);
}

void ExportSheetModel::setExporting(bool exporting)
{
    if (assignIfChanged(m_isExporting, exporting))
        emit stateChanged();
}

void ExportSheetModel::setFailure(const QString &failure)
{
    if (assignIfChanged(m_failure, failure))
        emit stateChanged();
}

QString ExportSheetModel::generationFailureText(const QString &reason)
{
    const QString failure = tr("Failed to generate export file. Please try again.");
    return reason.isEmpty() ? failure : failure + u'\n' + reason;
}

void ExportSheetModel::open()
{
    // Ends the work of an earlier opening first, so that it cannot report into this one.
    close();
    const RecordingWork *model = box() ? box()->work() : nullptr;
    const ChatRoomService *room = model ? model->chatRoomService() : nullptr;
    // A snapshot: later changes to the recording or its messages do not reach it. Without a
    // recording window's model the export data is built from empty values.
    m_data = model
        ? makeExportData(model->recording(), model->remoteRecording(), room ? room->messages() : QList<Message>())
        : makeExportData(std::nullopt, std::nullopt, {});
    m_format = ExportFormat::pdf;
    m_content = ExportContent();
    emit dataChanged();
    emit contentChanged();
}

void ExportSheetModel::startExport()
{
    if (m_isExporting)
        return;
    // One generated file exists at a time, so one still waiting to be saved goes before the next
    // is made.
    dropGeneratedFile();
    setFailure({});
    // Made at the first export and reused until close().
    if (!m_folder) {
        m_folder =
            std::make_shared<QTemporaryDir>(PrivateTemporaryFolder::location() + QStringLiteral("/export-XXXXXX"));
        if (!m_folder->isValid()) {
            // Read before the reset, which destroys the object holding the error text. With
            // m_folder empty again, the next attempt makes a new folder.
            const QString reason =
                tr("The export's temporary folder could not be made: %1").arg(m_folder->errorString());
            m_folder.reset();
            setFailure(generationFailureText(reason));
            return;
        }
    }
    setExporting(true);
    // Format, data and sections are passed as copies, so switches changed meanwhile affect the
    // next export and not this one.
    detached(generate(m_folder, m_stop.get_token(), m_format, m_data, m_content),
             QStringLiteral("Generating an export"));
}

QCoro::Task<> ExportSheetModel::generate(std::shared_ptr<QTemporaryDir> folder, std::stop_token stop,
                                         ExportFormat format, ExportData data, ExportContent content)
{
    QPointer<ExportSheetModel> self(this);
    // The stop token is copied, not moved, because it is read again after the wait.
    auto generation = generateOffThread(std::move(folder), stop, format, std::move(data), std::move(content));
    const Generated generated = co_await std::move(generation);
    // close() stopped this token, and the sheet may have been opened again since. The file is
    // removed and the members are left alone, as they may belong to a newer export.
    if (!self || stop.stop_requested()) {
        if (generated.file)
            QFile::remove(*generated.file);
        co_return;
    }
    // Must come before fileReady, because save() refuses to run while an export is marked as
    // running.
    setExporting(false);
    if (!generated.file) {
        setFailure(generationFailureText(generated.failure));
        co_return;
    }
    m_generatedFile = *generated.file;
    emit fileReady();
}

void ExportSheetModel::save(const QUrl &target)
{
    if (m_generatedFile.isEmpty() || !target.isLocalFile() || m_isExporting)
        return;
    setExporting(true);
    // Taken out of the member, so that cancelSave() or close() cannot delete the file while it is
    // being copied. The copy removes it at the end.
    const QString file = std::exchange(m_generatedFile, QString());
    detached(copy(m_folder, file, target.toLocalFile()), QStringLiteral("Saving an export"));
}

QCoro::Task<> ExportSheetModel::copy(std::shared_ptr<QTemporaryDir> folder, QString file, QString target)
{
    QPointer<ExportSheetModel> self(this);
    // The shared pointer is moved away below, so the address is kept, only to be compared with
    // m_folder afterwards and never dereferenced.
    const QTemporaryDir *used = folder.get();
    auto copying = copyOffThread(std::move(folder), std::move(file), std::move(target));
    const QString failure = co_await std::move(copying);
    // Nothing more when the sheet closed meanwhile.
    if (!self || used != m_folder.get())
        co_return;
    setExporting(false);
    if (!failure.isEmpty()) {
        setFailure(failure);
        co_return;
    }
    emit finished();
}

void ExportSheetModel::cancelSave()
{
    dropGeneratedFile();
}

void ExportSheetModel::dropGeneratedFile()
{
    // The member is emptied in the same step, so calling this again does nothing.
    if (!m_generatedFile.isEmpty())
        QFile::remove(std::exchange(m_generatedFile, QString()));
}

void ExportSheetModel::close()
{
    // A stop request cannot be withdrawn, so a new source is needed; with the old one the next
    // export would start already stopped. A copy under way has no token: it runs to its end, and
    // copy() then drops the result because m_folder has changed.
    m_stop.request_stop();
    m_stop = std::stop_source();
    dropGeneratedFile();
    // The folder goes now, or with the last work still holding it.
    m_folder.reset();
    setExporting(false);
    setFailure({});
}

} // namespace quorvel

#include "moc_ExportSheetModel.cpp"
