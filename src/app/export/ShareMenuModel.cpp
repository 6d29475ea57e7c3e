#include "ShareMenuModel.h"

#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"
#include "platform/system/WholeFileWriter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace quorvel {

namespace {

QByteArray mailAddress(const QString &body)
{
    return QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(body);
}

// Written whole beside the target and renamed over it; gives why it failed,
// or nothing.
QString writeTextFile(const QString &path, const QString &text)
{
    try {
        WholeFileWriter::writeFile(path, text.toUtf8(), WholeFileWriter::Access::likeTarget);
    } catch (const AppError &error) {
        return qt_error_string(error.code());
    }
    return {};
}

QCoro::Task<QString> writeOffThread(QString path, QString text)
{
    return runOffThread([path = std::move(path), text = std::move(text)] { return writeTextFile(path, text); });
}

// Qt's launcher warns with the whole address it could not hand over, and a
// mailto: address carries the message: while the address is handed over,
// what Qt says on that thread is dropped (other threads go on as before).
std::atomic<Qt::HANDLE> quietThread = nullptr;
std::atomic<QtMessageHandler> handlerBefore = nullptr;

void dropOnQuietThread(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QThread::currentThreadId() == quietThread.load())
        return;
    if (const QtMessageHandler before = handlerBefore.load())
        before(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Asks the desktop's mail program to open the address; when there is none,
// the log says so without the message.
bool openMailQuietly(const QUrl &address)
{
    quietThread = QThread::currentThreadId();
    handlerBefore = qInstallMessageHandler(dropOnQuietThread);
    const bool opened = QDesktopServices::openUrl(address);
    qInstallMessageHandler(handlerBefore.load());
    quietThread = nullptr;
    if (!opened)
        ConsoleLog::write(QStringLiteral("No e-mail program took a message"));
    return opened;
}

} // namespace

ShareMenuModel::ShareMenuModel(QObject *parent)
    : QObject(parent)
    , m_openUrl(&openMailQuietly)
{
}

QUrl ShareMenuModel::mailUrl(const QString &text)
{
    QByteArray address = mailAddress(text);
    if (address.size() > maxMailUrlBytes) {
        const QString note =
            tr("\n\n[Shortened for e-mail: copy the message or save it as a text file for the whole text.]");
        // The longest start, cut between characters, that fits with the note.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype fits = 0;
        while (finder.toNextBoundary() > 0
               && mailAddress(text.first(finder.position()) + note).size() <= maxMailUrlBytes)
            fits = finder.position();
        address = mailAddress(text.first(fits) + note);
    }
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

bool ShareMenuModel::sendByEmail(const QString &text)
{
    if (!m_openUrl(mailUrl(text))) {
        setFailure(tr("No e-mail program could take the message."));
        return false;
    }
    setFailure({});
    return true;
}

void ShareMenuModel::saveTextFile(const QUrl &target, const QString &text)
{
    if (!target.isLocalFile())
        return;
    setFailure({});
    detached(save(target.toLocalFile(), text), QStringLiteral("Saving a message as text"));
}

QCoro::Task<> ShareMenuModel::save(QString target, QString text)
{
    QPointer<ShareMenuModel> self(this);
    auto writing = writeOffThread(target, std::move(text));
    const QString failure = co_await std::move(writing);
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        setFailure(tr("The text could not be saved to %1: %2").arg(QFileInfo(target).fileName(), failure));
        co_return;
    }
    emit saved();
}

void ShareMenuModel::dismissFailure()
{
    setFailure({});
}

void ShareMenuModel::setFailure(const QString &failure)
{
    if (assignIfChanged(m_failure, failure))
        emit failureChanged();
}

} // namespace quorvel

#include "moc_ShareMenuModel.cpp"
