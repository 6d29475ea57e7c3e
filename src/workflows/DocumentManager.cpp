#include "workflows/DocumentManager.h"

#include "ai/AnthropicAPI.h"
#include "ai/MessageFanOut.h"
#include "models/ChatRoom.h"
#include "models/Message.h"
#include "models/StorePaths.h"
#include "models/User.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/Value.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"
#include "platform/system/OneLineName.h"
#include "platform/system/OwnerOnlyFiles.h"
#include "services/DocumentTextReader.h"
#include "services/ImportProgress.h"
#include "services/PdfTextProcess.h"
#include "services/RecordingFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include <atomic>
#include <memory>

namespace quorvel {

namespace {

QString newDocumentUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Every failure of an import names its file: several run at once.
AppError namingFile(const AppError &error, const QString &fileName)
{
    return AppError(error.domain(), error.code(), QStringLiteral("“%1”: %2").arg(fileName, error.description()));
}

// The import's copy in `folder`, named by a new id: made before the copy,
// so that the copy has its progress line and Cancel.
DocumentProcessingInfo newImport(const QString &sourcePath, const QString &folder, DocumentType type)
{
    const QFileInfo source(sourcePath);
    DocumentProcessingInfo info;
    info.id = newDocumentUuid();
    info.fileName = oneLineName(source.fileName(), u' ');
    info.type = type;
    info.url = folder + QLatin1Char('/') + info.id + QLatin1Char('.') + source.suffix().toLower();
    return info;
}

DocumentProcessingInfo copyIntoFolder(const QString &sourcePath, DocumentProcessingInfo info,
                                      const std::atomic_bool &stop)
{
    // Refused before anything is copied or read.
    if (info.type == DocumentType::plainText)
        DocumentTextReader::checkTextSize(QFileInfo(sourcePath).size());
    if (!OwnerOnlyFiles::makeFolder(QFileInfo(info.url).path()))
        throw AppError(errorDomain::fileManager, -1, QStringLiteral("The documents folder could not be created."));
    try {
        RecordingFiles::copyPrivately(sourcePath, info.url, -1, &stop);
    } catch (const AppError &error) {
        throw AppError(error.domain(), error.code(),
                       QStringLiteral("The file could not be copied: %1").arg(error.description()));
    }
    info.fileSize = QFileInfo(info.url).size();
    return info;
}

ChatRoom documentRoom(const QString &uid, const DocumentProcessingInfo &info)
{
    ChatRoom room;
    room.id = newDocumentUuid();
    room.type = ChatType::direct;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = store::Timestamp::deviceNow();
    room.participantIds = {uid, User::aiAssistant().uid.value()};
    room.isGroupChat = false;
    room.messageCount = 0;
    room.chatTitle = DocumentManager::titleFor(info.fileName);
    room.isRead = false;
    room.recordingId = info.id;
    room.fileName = info.fileName;
    return room;
}

QString readingLine(const QString &fileName, int pagesRead, int pageCount)
{
    return QCoreApplication::translate("DocumentManager", "Reading “%1”: page %2 of %3")
        .arg(fileName)
        .arg(pagesRead)
        .arg(pageCount);
}

QByteArray readPdfBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(errorDomain::documentProcessingService, 1, QStringLiteral("Could not load PDF data"));
    return file.readAll();
}

// The lambdas that cross into the thread pool or outlive a suspension are
// made in ordinary functions: GCC 12 can lose the captures of a lambda
// written inside a coroutine.

QCoro::Task<DocumentProcessingInfo> copyOffThread(QString sourcePath, DocumentProcessingInfo info,
                                                  std::shared_ptr<ImportProgress::Stop> stop)
{
    return runOffThread([sourcePath, info, stop] { return copyIntoFolder(sourcePath, info, stop->requested); });
}

QCoro::Task<QString> readOffThread(QString path, DocumentType type)
{
    return runOffThread([path, type] { return DocumentTextReader::read(path, type); });
}

QCoro::Task<> removeCopiesOffThread(QString folder, QDateTime startedAt)
{
    // A copy is named `<document id>.<ext>`, the id a UUID.
    return runOffThread([folder, startedAt] { RecordingFiles::removeAbandonedCopies(folder, {}, startedAt); });
}

QCoro::Task<QByteArray> readPdfBytesOffThread(QString path)
{
    return runOffThread([path] { return readPdfBytes(path); });
}

auto removingCopy(QString path)
{
    return qScopeGuard([path] { QFile::remove(path); });
}

AnthropicAPI::TextHandler appendingTo(QString &text)
{
    return [&text](const QString &piece) { text += piece; };
}

} // namespace

DocumentManager::DocumentManager(store::DocumentStore &store, const SecretStore &secrets, ImportProgress &imports,
                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_secrets(secrets)
    , m_imports(imports)
{
    connect(&m_imports, &ImportProgress::cancelRequested, this, &DocumentManager::killReader);
}

QString DocumentManager::documentsFolder()
{
    return Environment::current().paths().documentsFolder() + QStringLiteral("/Documents");
}

void DocumentManager::createDocumentsDirectory()
{
    if (!OwnerOnlyFiles::makeFolder(documentsFolder()))
        ConsoleLog::write(QStringLiteral("Error creating documents directory: ") + documentsFolder());
}

QCoro::Task<> DocumentManager::removeAbandonedCopies() const
{
    return removeCopiesOffThread(documentsFolder(), m_startedAt);
}

QString DocumentManager::titleFor(const QString &fileName)
{
    const QFileInfo file(fileName);
    QString title = oneLineName(file.suffix().isEmpty() ? fileName : file.completeBaseName(), u' ').simplified();
    if (title.isEmpty())
        return QCoreApplication::translate("DocumentManager", "Untitled document");
    if (title.size() > maxTitleLength)
        title = title.left(maxTitleLength - 1).trimmed() + QChar(0x2026);
    return title;
}

DocumentManager::~DocumentManager()
{
    // The program's end waits for no import: a copy stops within a buffer's
    // length (the thread pool is waited for at the end), a reader is killed.
    disconnect(&m_imports, nullptr, this, nullptr);
    for (const QString &id : m_running) {
        m_imports.cancel(id);
        m_imports.end(id);
    }
    for (const auto &[id, reader] : m_pdfReaders)
        reader->cancel();
}

void DocumentManager::killReader(const QString &documentId)
{
    if (const auto reader = m_pdfReaders.find(documentId); reader != m_pdfReaders.end())
        reader->second->cancel();
}

bool DocumentManager::isCancellation(const AppError &error)
{
    return error.domain() == DocumentTextReader::errorDomain && error.code() == DocumentTextReader::cancelled;
}

DocumentTextReader::PageProgress DocumentManager::pageProgress(const DocumentProcessingInfo &info)
{
    // The reader reports each page on the main thread, possibly once the
    // manager is gone (its last output, read as it is killed).
    return [self = QPointer<DocumentManager>(this), id = info.id, fileName = info.fileName](int read, int count) {
        if (self)
            self->setProgress(id, readingLine(fileName, read, count));
    };
}

void DocumentManager::setProgress(const QString &documentId, const QString &line)
{
    m_imports.setLine(documentId, line);
}

QCoro::Task<QString> DocumentManager::importStudyDocument(QString uid, QString sourcePath, bool generateNotes)
{
    const QString fileName = oneLineName(QFileInfo(sourcePath).fileName(), u' ');
    if (uid.isEmpty())
        throw AppError(errorDomain, notSignedIn, QStringLiteral("User not logged in"));
    const std::optional<DocumentType> type = studyDocumentType(fileName);
    if (!type)
        throw AppError(errorDomain, notStudyDocument,
                       QStringLiteral("“%1” is not a PDF, .txt or .md document.").arg(fileName));
    QPointer<DocumentManager> self(this);
    DocumentProcessingInfo info = newImport(sourcePath, documentsFolder(), *type);
    const std::shared_ptr<ImportProgress::Stop> stop =
        m_imports.begin(info.id, QCoreApplication::translate("DocumentManager", "Copying “%1”…").arg(fileName));
    m_running.insert(info.id);
    std::optional<AppError> failure;
    try {
        auto copying = copyOffThread(sourcePath, info, stop);
        info = co_await std::move(copying);
    } catch (const AppError &error) {
        failure = error;
    }
    // A copy stopped by Cancel or by the manager's end fails as cancelled.
    if (!self || stop->requested.load())
        failure = DocumentTextReader::cancellation();
    // The copy is only for the time of the import, however it ends.
    const auto removeCopy = removingCopy(info.url);
    QString chatId;
    try {
        if (failure)
            throw *failure;
        auto reading = documentText(info, generateNotes);
        const QString text = co_await std::move(reading);
        if (!self)
            co_return QString();
        if (stop->requested.load())
            throw DocumentTextReader::cancellation();
        auto storing = storeDocument(uid, info, text);
        chatId = co_await std::move(storing);
    } catch (const AppError &error) {
        failure = namingFile(error, fileName);
    }
    if (self) {
        m_running.erase(info.id);
        m_imports.end(info.id);
    }
    if (failure)
        throw *failure;
    co_return chatId;
}

QCoro::Task<QString> DocumentManager::documentText(DocumentProcessingInfo info, bool generateNotes)
{
    if (generateNotes)
        return generateStudyNotes(std::move(info));
    return extractPDFText(std::move(info));
}

QCoro::Task<QString> DocumentManager::extractPDFText(DocumentProcessingInfo info)
{
    setProgress(info.id, QCoreApplication::translate("DocumentManager", "Reading “%1”…").arg(info.fileName));
    if (info.type != DocumentType::pdf) {
        auto reading = readOffThread(info.url, info.type);
        QString text = co_await std::move(reading);
        co_return text;
    }
    QPointer<DocumentManager> self(this);
    PdfTextProcess reader;
    m_pdfReaders[info.id] = &reader;
    QString text;
    std::optional<AppError> failure;
    try {
        auto reading = reader.read(info.url, pageProgress(info));
        text = co_await std::move(reading);
    } catch (const AppError &error) {
        failure = error;
    }
    if (self)
        m_pdfReaders.erase(info.id);
    if (failure)
        throw *failure;
    co_return text;
}

QCoro::Task<QString> DocumentManager::generateStudyNotes(DocumentProcessingInfo info)
{
    setProgress(info.id,
                QCoreApplication::translate("DocumentManager", "Writing study notes on “%1”…").arg(info.fileName));
    const AnthropicAPI client(ProviderSettings::load(m_secrets));
    const QString modelId = QString::fromLatin1(studyNotesModelId);
    QString notes;
    if (info.type == DocumentType::pdf) {
        auto loading = readPdfBytesOffThread(info.url);
        const QByteArray pdf = co_await std::move(loading);
        auto asking = client.analyzeDocument(pdf, QString::fromUtf8(pdfNotesPrompt), modelId);
        notes = co_await std::move(asking);
    } else {
        auto reading = readOffThread(info.url, info.type);
        const QString text = co_await std::move(reading);
        auto asking = client.chatWithImages(modelId, QString::fromUtf8(textNotesPrompt) + text, {}, appendingTo(notes));
        co_await std::move(asking);
    }
    if (notes.trimmed().isEmpty())
        throw AppError(errorDomain, noStudyNotes, QStringLiteral("The AI wrote no study notes. Try again later."));
    co_return notes;
}

QCoro::Task<QString> DocumentManager::storeDocument(QString uid, DocumentProcessingInfo info, QString text)
{
    // The store may end while a write is under way (the program ending):
    // its pending writes then fail, and nothing more is written.
    QPointer<store::DocumentStore> store(&m_store);
    const ChatRoom room = documentRoom(uid, info);
    // The text is one message, and a stored document holds at most 1 MiB
    // (on a server as on this computer): a longer one is refused with that
    // limit before the room is made, rather than leaving a room without
    // its text. (Split over several messages, every reader of a document's
    // text would have to join them again.)
    const Message transcript = Message::transcript(room.id, text);
    const qint64 size = store::Value::storedSize(MessageFanOut::copyOf(*store, transcript));
    if (size > store::Value::mostDocumentBytes)
        throw AppError(errorDomain, textTooLarge,
                       QStringLiteral("Its text comes to %1 MB, more than the 1 MiB the library stores for one "
                                      "document. Split the file into smaller parts and import them one by one.")
                           .arg(double(size) / 1e6, 0, 'f', 1));
    store::WriteBatch creation = store->batch();
    creation.setDocument(StorePaths::chatRoom(room.id), room.encode());
    auto creating = creation.commit();
    co_await std::move(creating);
    ConsoleLog::write(QStringLiteral("Created new chat room with ID: ") + room.id + QStringLiteral(" for recording: ")
                      + info.id);
    // The rules let the room's creator write into it only once it exists: a
    // room whose text could not follow is unbound, so the library never
    // lists an empty document.
    std::optional<AppError> failure;
    try {
        auto storing = MessageFanOut::commit(*store, transcript, room);
        co_await std::move(storing);
    } catch (const AppError &error) {
        failure = error;
    }
    if (failure && store) {
        try {
            store::WriteBatch unbinding = store->batch();
            unbinding.updateDocument(StorePaths::chatRoom(room.id), {{QStringLiteral("recordingId"), store::Value()}});
            auto committing = unbinding.commit();
            co_await std::move(committing);
        } catch (const AppError &error) {
            ConsoleLog::write(QStringLiteral("❌ Error unlinking the document's empty chat room: ")
                              + error.description());
        }
    }
    if (failure)
        throw *failure;
    co_return room.id;
}

} // namespace quorvel

#include "moc_DocumentManager.cpp"
