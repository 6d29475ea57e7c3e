#include "DocumentTextReader.h"

#include "platform/system/AppError.h"

#include <QFile>
#include <QRectF>
#include <QRegularExpression>
#include <QStringDecoder>

#include <poppler-qt6.h>

#include <memory>
#include <optional>

namespace quorvel {

namespace {

[[noreturn]] void failReading(DocumentTextReader::ErrorCode code, const QString &reason)
{
    throw AppError(DocumentTextReader::errorDomain, code, reason);
}

// An encoding named on the first line, as editors write it
// ("-*- coding: latin-1 -*-", "charset=windows-1252").
std::optional<QByteArray> declaredEncoding(const QByteArray &bytes)
{
    static const QRegularExpression note(QStringLiteral("(?:coding|charset)\\s*[:=]\\s*[\"']?([-\\w.]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QByteArray firstLine = bytes.left(bytes.indexOf('\n')).left(200);
    const QRegularExpressionMatch match = note.match(QString::fromLatin1(firstLine));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

std::optional<QString> decodeAs(QStringDecoder decoder, const QByteArray &bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString DocumentTextReader::read(const QString &path, DocumentType type, const PageProgress &progress)
{
    return type == DocumentType::pdf ? readPdf(path, progress) : readPlainText(path);
}

QString DocumentTextReader::readPdf(const QString &path, const PageProgress &progress)
{
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    if (!pdf)
        failReading(couldNotOpenPdf, QStringLiteral("Could not open PDF. The file is damaged or is not a PDF."));
    if (pdf->isLocked())
        failReading(couldNotOpenPdf, QStringLiteral("Could not open PDF. It is protected by a password."));
    const int pageCount = pdf->numPages();
    QString text;
    bool hasText = false;
    for (int index = 0; index < pageCount; ++index) {
        if (const std::unique_ptr<Poppler::Page> page = pdf->page(index)) {
            const QString pageText = page->text(QRectF());
            hasText = hasText || !pageText.trimmed().isEmpty();
            text += pageText + QStringLiteral("\n\n");
        }
        if (progress)
            progress(index + 1, pageCount);
    }
    if (!hasText)
        failReading(noTextLayer,
                    pageCount == 0 ? QStringLiteral("The PDF has no pages.")
                                   : QStringLiteral("The PDF has no text to read: it may be a scanned document. "
                                                    "Only PDFs with a text layer can be imported."));
    return text;
}

QString DocumentTextReader::readPlainText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failReading(notText, QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failReading(notText, QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    if (bytes.isEmpty())
        failReading(emptyFile, QStringLiteral("The file is empty."));
    const QString text = decodeText(bytes);
    if (text.trimmed().isEmpty())
        failReading(emptyFile, QStringLiteral("The file holds no text."));
    return text;
}

QString DocumentTextReader::decodeText(const QByteArray &bytes)
{
    // A byte-order mark says the encoding outright (UTF-16 text is full of NUL bytes).
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        if (const std::optional<QString> text = decodeAs(QStringDecoder(*marked), bytes))
            return *text;
        failReading(unknownEncoding, QStringLiteral("The file's text does not match the encoding it declares."));
    }
    if (bytes.contains('\0'))
        failReading(notText, QStringLiteral("The file is not a text file."));
    if (const std::optional<QByteArray> declared = declaredEncoding(bytes)) {
        const std::optional<QString> text = decodeAs(QStringDecoder(declared->constData()), bytes);
        if (!text)
            failReading(unknownEncoding,
                        QStringLiteral("The file declares the encoding “%1”, which it cannot be read in.")
                            .arg(QString::fromLatin1(*declared)));
        return *text;
    }
    if (const std::optional<QString> text = decodeAs(QStringDecoder(QStringConverter::Utf8), bytes))
        return *text;
    failReading(unknownEncoding,
                QStringLiteral("The file is not UTF-8 text and does not say which encoding it uses. "
                               "Save it as UTF-8 and import it again."));
}

} // namespace quorvel
