#include "DocumentTextReader.h"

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

// An encoding named on the first line in one of the forms editors and
// markup write for it, anchored so that an ordinary line never counts:
// "Lecture 4 — Coding: Python basics" or a heading that mentions
// "encoding: latin1" is text, not a declaration.
std::optional<QByteArray> declaredEncoding(const QByteArray &bytes)
{
    static const QRegularExpression forms[] = {
        // Emacs: "-*- coding: latin-1 -*-", "-*- mode: text; coding: latin-1 -*-".
        QRegularExpression(QStringLiteral("-\\*-(?:[^*]|\\*(?!-))*?(?:^|[;\\s])coding:\\s*([-\\w.]+)[^*]*-\\*-"),
                           QRegularExpression::CaseInsensitiveOption),
        // Vim: "vim: set fileencoding=latin1 :", "vi: fenc=latin1".
        QRegularExpression(QStringLiteral("(?:^|\\s)(?:vim?|ex):.*?[:\\s](?:fileencoding|fenc)=([-\\w.]+)")),
        // Python: "# coding: latin-1" or "# coding=latin-1", the whole line.
        QRegularExpression(QStringLiteral("^[ \\t\\f]*#[ \\t]*coding[:=][ \\t]*([-\\w.]+)[ \\t]*\\r?$")),
        // XML: a declaration that opens the file.
        QRegularExpression(QStringLiteral("^<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([-\\w.]+)[\"'][^>]*\\?>")),
        // HTML: a <meta> tag's charset.
        QRegularExpression(QStringLiteral("<meta\\s[^>]*?\\bcharset\\s*=\\s*[\"']?([-\\w.]+)"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString firstLine = QString::fromLatin1(bytes.left(lineEnd < 0 ? bytes.size() : lineEnd).left(200));
    for (const QRegularExpression &form : forms) {
        const QRegularExpressionMatch match = form.match(firstLine);
        if (match.hasMatch())
            return match.captured(1).toLatin1();
    }
    return std::nullopt;
}

// "10 MB"; a limit under a megabyte (as tests set) in bytes.
QString textLimitInWords(qint64 bytes)
{
    if (bytes >= 1'000'000 && bytes % 1'000'000 == 0)
        return QStringLiteral("%1 MB").arg(bytes / 1'000'000);
    return QStringLiteral("%1 bytes").arg(bytes);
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

QString DocumentTextReader::readPdf(const QString &path, const PageProgress &progress, qint64 maxBytes)
{
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    if (!pdf)
        failReading(couldNotOpenPdf, QStringLiteral("Could not open PDF. The file is damaged or is not a PDF."));
    if (pdf->isLocked())
        failReading(couldNotOpenPdf, QStringLiteral("Could not open PDF. It is protected by a password."));
    const int pageCount = pdf->numPages();
    QString text;
    qint64 textBytes = 0;
    bool hasText = false;
    for (int index = 0; index < pageCount; ++index) {
        if (const std::unique_ptr<Poppler::Page> page = pdf->page(index)) {
            const QString pageText = page->text(QRectF()) + QStringLiteral("\n\n");
            textBytes += QStringView(pageText).toUtf8().size();
            if (textBytes > maxBytes)
                throw pdfTooLarge(maxBytes);
            hasText = hasText || !pageText.trimmed().isEmpty();
            text += pageText;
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
    checkTextSize(file.size());
    // Bounded even when the file grew since its size was read.
    const QByteArray bytes = file.read(maxTextBytes + 1);
    if (file.error() != QFileDevice::NoError)
        failReading(notText, QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    checkTextSize(bytes.size());
    if (bytes.isEmpty())
        failReading(emptyFile, QStringLiteral("The file is empty."));
    const QString text = decodeText(bytes);
    if (text.trimmed().isEmpty())
        failReading(emptyFile, QStringLiteral("The file holds no text."));
    return text;
}

void DocumentTextReader::checkTextSize(qint64 size)
{
    if (size > maxTextBytes)
        failReading(tooLarge,
                    QStringLiteral("The file is larger than %1, the most a text document can hold. "
                                   "Split it into smaller files and import them one by one.")
                        .arg(textLimitInWords(maxTextBytes)));
}

AppError DocumentTextReader::pdfTooLarge(qint64 maxBytes)
{
    return AppError(errorDomain, tooLarge,
                    QStringLiteral("The PDF holds more than %1 of text, the most a document can hold. "
                                   "Split it into smaller files and import them one by one.")
                        .arg(textLimitInWords(maxBytes)));
}

AppError DocumentTextReader::cancellation()
{
    return AppError(errorDomain, cancelled, QStringLiteral("The import was cancelled."));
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
    // Text that is valid UTF-8 is UTF-8, whatever it says: a declaration
    // that names another encoding there is a mistake, and decoding it as that
    // encoding would store garbled text.
    if (const std::optional<QString> text = decodeAs(QStringDecoder(QStringConverter::Utf8), bytes))
        return *text;
    if (const std::optional<QByteArray> declared = declaredEncoding(bytes)) {
        const std::optional<QString> text = decodeAs(QStringDecoder(declared->constData()), bytes);
        if (!text)
            failReading(unknownEncoding,
                        QStringLiteral("The file declares the encoding “%1”, which it cannot be read in.")
                            .arg(QString::fromLatin1(*declared)));
        return *text;
    }
    failReading(unknownEncoding,
                QStringLiteral("The file is not UTF-8 text and does not say which encoding it uses. "
                               "Save it as UTF-8 and import it again."));
}

} // namespace quorvel
