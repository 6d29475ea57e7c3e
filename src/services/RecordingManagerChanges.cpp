// The library's changes outside of capture: importing, deleting, and the
// records the recording window updates.

#include "RecordingManager.h"

#include "DocumentTextReader.h"
#include "LibraryFileWork.h"
#include "RecordingChatRooms.h"
#include "RecordingFiles.h"
#include "RecordingMirror.h"

#include "platform/store/DocumentStore.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"
#include "platform/system/OneLineName.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

namespace quorvel {

namespace {

auto importJob(QString sourcePath, QString folder, QDateTime now, std::shared_ptr<ImportProgress::Stop> stop)
{
    return [sourcePath, folder, now, stop] {
        return LibraryFileWork::importAudioFile(sourcePath, folder, now, stop.get());
    };
}

QString importLine(const QString &sourcePath)
{
    const QString name = oneLineName(QFileInfo(sourcePath).fileName(), u' ');
    return RecordingFiles::isVideoFileName(name)
        ? QCoreApplication::translate("RecordingManager", "Taking the sound of “%1”…").arg(name)
        : QCoreApplication::translate("RecordingManager", "Copying “%1”…").arg(name);
}

auto deleteJob(QString fileName, QString folder)
{
    return [fileName, folder] { LibraryFileWork::deleteRecordingFiles(fileName, folder); };
}

} // namespace

QCoro::Task<Recording> RecordingManager::importAudioFile(QString sourcePath)
{
    assertMainThread();
    QPointer<RecordingManager> self(this);
    const QString importId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::shared_ptr<ImportProgress::Stop> stop = m_imports.begin(importId, importLine(sourcePath));
    std::optional<Recording> imported;
    std::optional<AppError> failure;
    try {
        auto importing =
            runOffThread(importJob(sourcePath, recordingsFolder(), Environment::current().clock().nowDateTime(), stop));
        imported = co_await std::move(importing);
    } catch (const AppError &error) {
        failure = error;
    }
    if (self)
        m_imports.end(importId);
    // Stopped by Cancel or by the program's end: the work left nothing.
    // An import that was done before the stop reached it stays done.
    if (failure && stop->requested.load())
        throw AppError(DocumentTextReader::errorDomain, DocumentTextReader::cancelled,
                       QStringLiteral("“%1”: %2")
                           .arg(oneLineName(QFileInfo(sourcePath).fileName(), u' '),
                                DocumentTextReader::cancellation().description()));
    if (failure)
        throw *failure;
    Recording record = *imported;
    ConsoleLog::write(QStringLiteral("✅ Imported audio file as ") + record.fileName);
    if (self) {
        m_local.insertRecording(record);
        mergeRecordings();
        auto reloading = reloadLibrary();
        co_await reloading;
    }
    co_return record;
}

QCoro::Task<> RecordingManager::deleteRecording(RecordingSource item)
{
    assertMainThread();
    const QString id = item.id();
    // Only a local item owns the file of its name. A file of a cloud item's
    // name in the folder is another recording (the merge keeps the room apart
    // for that: a contact's shared "Lecture 1.m4a" beside one's own), and a
    // document has none here.
    const bool ownsFiles = item.kind() == RecordingSource::Kind::local;
    QPointer<RecordingManager> self(this);
    if (ownsFiles) {
        auto deleting = runOffThread(deleteJob(item.recordingInfo().fileName, recordingsFolder()));
        co_await deleting;
        if (!self)
            co_return;
    }
    // Announced once the file is gone (a failed delete changes nothing), and
    // before any other await, so that no run of it goes on to store a
    // transcript.
    emit recordingDeleted(id);
    // The photos attached in Ask AI are named by the item's id, whatever its
    // kind: they go with it.
    m_photos.deleteSessionPhotos(id);
    m_local.removeRecording(id);

    // Its chat room stays in the store, unlinked from it: the account's cloud
    // list drops it at once and keeps it out for good.
    auto forgetting = forgetCloudRecording(id);
    mergeRecordings();
    ConsoleLog::write(QStringLiteral("🗑️ Deleted recording ") + item.description());
    const QPointer<RecordingMirror> mirror = m_mirror;
    co_await forgetting;
    if (ownsFiles && mirror) {
        auto unmirroring = mirror->deleteMirroredCopy(item.recordingInfo().fileName);
        co_await unmirroring;
    }
}

QCoro::Task<> RecordingManager::forgetCloudRecording(QString recordingId)
{
    if (!m_cloud)
        co_return;
    const QString uid = m_cloud->uid();
    // The store may be gone by the time the record is written (the services
    // ended meanwhile): then nothing more is done.
    const QPointer<store::DocumentStore> store(&m_cloud->store());
    auto forgetting = m_cloud->forgetRecording(recordingId);
    co_await forgetting;
    if (!store)
        co_return;
    try {
        auto unbinding = RecordingChatRooms::unbindRecording(*store, uid, recordingId);
        co_await unbinding;
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("❌ Error unlinking the deleted recording from its chat room: ")
                          + error.description());
    }
}

QCoro::Task<> RecordingManager::updateRecordingChatId(Recording recording)
{
    assertMainThread();
    if (m_local.replaceRecording(recording))
        ConsoleLog::write(QStringLiteral("✅ Updated recording in recordings array with chatId: ")
                          + recording.chatId.value_or(QStringLiteral("nil")));
    auto refreshing = refreshRecordings(false, false);
    co_await refreshing;
}

} // namespace quorvel
