#include "ShareMenuModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/OffThread.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTextBoundaryFinder>

namespace quorvel {

namespace {

QByteArray mailAddress(const QString &body)
{
    return QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(body);
}

// Written beside the target and renamed over it.
bool writeTextFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QCoro::Task<bool> writeOffThread(QString path, QString text)
{
    return runOffThread([path = std::move(path), text = std::move(text)] { return writeTextFile(path, text); });
}

} // namespace

ShareMenuModel::ShareMenuModel(QObject *parent)
    : QObject(parent)
    , m_openUrl(&QDesktopServices::openUrl)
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
    const bool written = co_await std::move(writing);
    if (!self)
        co_return;
    if (!written) {
        setFailure(tr("The text could not be saved to %1.").arg(QFileInfo(target).fileName()));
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
