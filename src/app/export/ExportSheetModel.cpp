#include "ExportSheetModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"
#include "platform/system/PrivateTemporaryFolder.h"
#include "services/ExportService.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

namespace quorvel {

namespace {

std::optional<QString> generateExportFile(const QString &folder, std::stop_token stop, ExportFormat format,
                                          const ExportData &data, const ExportContent &content)
{
    const ExportService service(folder, std::move(stop));
    switch (format) {
    case ExportFormat::pdf: {
        const std::unique_ptr<QTextDocument> document = service.makeExportAttributedString(data, content);
        return service.exportPDF(*document, data.title);
    }
    case ExportFormat::markdown:
        return service.exportMarkdown(data, content);
    case ExportFormat::plainText:
        return service.exportPlainText(data, content);
    }
    return std::nullopt;
}

// The work holds the folder, so that it goes with the work when the sheet
// has let it go, even when nothing resumes afterwards (the application quit).
QCoro::Task<std::optional<QString>> generateOffThread(std::shared_ptr<QTemporaryDir> folder, std::stop_token stop,
                                                      ExportFormat format, ExportData data, ExportContent content)
{
    return runOffThread(
        [folder = std::move(folder), stop = std::move(stop), format, data = std::move(data),
         content = std::move(content)] { return generateExportFile(folder->path(), stop, format, data, content); });
}

// Written beside the target and renamed over it: an existing file is
// replaced whole, or kept when anything fails.
bool copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            break;
        }
    }
    return target.commit();
}

QCoro::Task<bool> copyOffThread(std::shared_ptr<QTemporaryDir> folder, QString from, QString to)
{
    return runOffThread([folder = std::move(folder), from = std::move(from), to = std::move(to)] {
        const bool copied = copyFile(from, to);
        QFile::remove(from);
        return copied;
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
    if (format < 0 || format >= allExportFormats().size() || format == int(m_format))
        return;
    m_format = allExportFormats().at(format);
    emit contentChanged();
}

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

void ExportSheetModel::setFailed(bool failed)
{
    if (assignIfChanged(m_failed, failed))
        emit stateChanged();
}

void ExportSheetModel::open()
{
    close();
    const RecordingWork *model = box() ? box()->work() : nullptr;
    const ChatRoomService *room = model ? model->chatRoomService() : nullptr;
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
    dropGeneratedFile();
    setFailed(false);
    if (!m_folder) {
        m_folder =
            std::make_shared<QTemporaryDir>(PrivateTemporaryFolder::location() + QStringLiteral("/export-XXXXXX"));
        if (!m_folder->isValid()) {
            m_folder.reset();
            setFailed(true);
            return;
        }
    }
    setExporting(true);
    detached(generate(m_folder, m_stop.get_token(), m_format, m_data, m_content),
             QStringLiteral("Generating an export"));
}

QCoro::Task<> ExportSheetModel::generate(std::shared_ptr<QTemporaryDir> folder, std::stop_token stop,
                                         ExportFormat format, ExportData data, ExportContent content)
{
    QPointer<ExportSheetModel> self(this);
    auto generation = generateOffThread(std::move(folder), stop, format, std::move(data), std::move(content));
    const std::optional<QString> file = co_await std::move(generation);
    if (!self || stop.stop_requested()) {
        if (file)
            QFile::remove(*file);
        co_return;
    }
    setExporting(false);
    if (!file) {
        setFailed(true);
        co_return;
    }
    m_generatedFile = *file;
    emit fileReady();
}

void ExportSheetModel::save(const QUrl &target)
{
    if (m_generatedFile.isEmpty() || !target.isLocalFile() || m_isExporting)
        return;
    setExporting(true);
    const QString file = std::exchange(m_generatedFile, QString());
    detached(copy(m_folder, file, target.toLocalFile()), QStringLiteral("Saving an export"));
}

QCoro::Task<> ExportSheetModel::copy(std::shared_ptr<QTemporaryDir> folder, QString file, QString target)
{
    QPointer<ExportSheetModel> self(this);
    const QTemporaryDir *used = folder.get();
    auto copying = copyOffThread(std::move(folder), std::move(file), std::move(target));
    const bool saved = co_await std::move(copying);
    // Nothing more when the sheet closed meanwhile.
    if (!self || used != m_folder.get())
        co_return;
    setExporting(false);
    if (!saved) {
        setFailed(true);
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
    if (!m_generatedFile.isEmpty())
        QFile::remove(std::exchange(m_generatedFile, QString()));
}

void ExportSheetModel::close()
{
    m_stop.request_stop();
    m_stop = std::stop_source();
    dropGeneratedFile();
    // The folder goes now, or with the last work still holding it.
    m_folder.reset();
    setExporting(false);
    setFailed(false);
}

} // namespace quorvel

#include "moc_ExportSheetModel.cpp"
