// quorvel-pdf-text <max text bytes> <file.pdf>
// Reads a PDF's text for the app, in a process of its own: a PDF can hold
// far more work than its size shows (a few megabytes inflating to gigabytes
// of text operators), and the PDF library can be neither bounded nor stopped
// while it reads a page. The app starts this program with limits on its
// memory and processor time, and kills it when the import is cancelled or
// the app ends. It writes what PdfTextOutput describes on its standard
// output.

#include "platform/system/AppError.h"
#include "services/DocumentTextReader.h"
#include "services/PdfTextOutput.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

using namespace quorvel;

int main(int argc, char *argv[])
{
    bool limitRead = false;
    const qint64 maxTextBytes = argc == 3 ? QByteArray(argv[1]).toLongLong(&limitRead) : 0;
    if (!limitRead || maxTextBytes <= 0) {
        std::fputs("usage: quorvel-pdf-text <max text bytes> <file.pdf>\n", stderr);
        return 2;
    }
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    const auto reportPage = [&output](int pagesRead, int pageCount) {
        output.write(PdfTextOutput::progressLine(pagesRead, pageCount));
    };
    try {
        const QString text = DocumentTextReader::readPdf(QFile::decodeName(argv[2]), reportPage, maxTextBytes);
        output.write(PdfTextOutput::textHeader() + text.toUtf8());
        return 0;
    } catch (const AppError &error) {
        output.write(PdfTextOutput::errorHeader(error.code()) + error.description().toUtf8());
        return 1;
    }
}
