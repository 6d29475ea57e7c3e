// A study document's text: a PDF's text layer page by page, a text file in
// the encoding it declares; whatever gives no readable text is refused with
// its reason, never read as an empty or garbled text.

#include "services/DocumentTextReader.h"

#include "platform/system/AppError.h"
#include "support/DocumentFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <utility>
#include <vector>

using namespace quorvel;

namespace {

// Each test writes its files into a temporary folder of its own, which is removed with the
// fixture.
class DocumentTextReaderTest : public test::TestEnvironment
{
protected:
    QString pathOf(const QString &name) const { return m_folder.filePath(name); }

    // Gives the error back instead of only checking that there is one, so a test can look at its
    // code, domain and text. An exception of another type is not caught here and fails the test.
    static AppError failureOf(const std::function<void()> &read)
    {
        try {
            read();
        } catch (const AppError &error) {
            return error;
        }
        // A read that succeeds is marked as a failure, and the empty error returned lets the
        // remaining cases run.
        ADD_FAILURE() << "the read did not fail";
        return AppError({}, 0, {});
    }

private:
    QTemporaryDir m_folder;
};

// Reads three pages and checks both the text of each and the progress reported along the way.
TEST_F(DocumentTextReaderTest, APdfIsReadPageByPageWithProgress)
{
    test::writeTextPdf(pathOf("slides.pdf"), {"Photosynthesis", "Chlorophyll absorbs light", "Glucose"});
    std::vector<std::pair<int, int>> steps;

    const QString text = DocumentTextReader::read(pathOf("slides.pdf"), DocumentType::pdf,
                                                  [&](int read, int count) { steps.emplace_back(read, count); });

    // Splitting keeps the empty rest behind the last page's line breaks, so three pages give four
    // parts.
    const QStringList pages = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(pages.size(), 4) << "each page ends in two line breaks: " << text.toStdString();
    EXPECT_TRUE(pages[0].contains("Photosynthesis"));
    EXPECT_TRUE(pages[1].contains("Chlorophyll absorbs light"));
    EXPECT_TRUE(pages[2].contains("Glucose"));
    // Progress counts from one and is reported once for each page, the last step being 3 of 3.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// Tells two refusals apart: a PDF that opens but holds only pictures of pages, and a file that
// cannot be opened as a PDF at all.
TEST_F(DocumentTextReaderTest, APdfWithoutTextOrThatIsNoPdfIsRefusedWithItsReason)
{
    test::writeScannedPdf(pathOf("scan.pdf"), 2);
    test::writeFileBytes(pathOf("broken.pdf"), "%PDF-1.4\nthis is where the objects would be");
    test::writeFileBytes(pathOf("notes.pdf"), "plain words, no PDF");

    const AppError scanned = failureOf([&] { DocumentTextReader::readPdf(pathOf("scan.pdf")); });
    EXPECT_EQ(scanned.domain(), "DocumentManager");
    EXPECT_EQ(scanned.code(), DocumentTextReader::noTextLayer);
    EXPECT_TRUE(scanned.description().contains("scanned")) << scanned.description().toStdString();
    // One has a PDF header with nothing usable behind it, one is plain text, and the last is never
    // written; all three share one error code.
    for (const char *name : {"broken.pdf", "notes.pdf", "missing.pdf"}) {
        const AppError broken = failureOf([&] { DocumentTextReader::readPdf(pathOf(name)); });
        EXPECT_EQ(broken.code(), DocumentTextReader::couldNotOpenPdf) << name;
        EXPECT_TRUE(broken.description().startsWith("Could not open PDF")) << name;
    }
}

// Puts the byte order mark in front of the text. It is what declares the encoding in the cases
// that use this.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

// Covers UTF-8 without any declaration, two encodings declared by a byte order mark and one by a
// coding line. The expected texts contain no mark, so it has to be dropped, while the coding line
// is part of the text and stays.
TEST_F(DocumentTextReaderTest, TextIsReadInTheEncodingItDeclaresElseAsUtf8)
{
    const QString french = QStringLiteral("Leçon : l’été à Zürich");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"utf8.md", french.toUtf8(), french},
        {"bom.txt", encoded(QStringConverter::Utf8, french), french},
        {"utf16.txt", encoded(QStringConverter::Utf16LE, french), french},
        {"latin1.txt", QByteArray("# -*- coding: latin-1 -*-\nLe\xe7on d'\xe9t\xe9"),
         QStringLiteral("# -*- coding: latin-1 -*-\nLeçon d'été")},
    };
    for (const auto &c : cases) {
        test::writeFileBytes(pathOf(c.name), c.bytes);
        EXPECT_EQ(DocumentTextReader::readPlainText(pathOf(c.name)), c.text) << c.name;
    }
}

// Each case has its own code. A file of nothing but white space counts as empty. In the undeclared
// Latin-1 text, the byte E7 begins a UTF-8 sequence that the following "o" does not continue, so
// it is no valid UTF-8. A declaration with an unknown name does not help either.
TEST_F(DocumentTextReaderTest, TextThatCannotBeReadTrulyIsRefusedNeverGarbled)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        DocumentTextReader::ErrorCode code;
    } cases[] = {
        {"empty.txt", QByteArray(), DocumentTextReader::emptyFile},
        {"blank.md", QByteArray(" \n\n\t"), DocumentTextReader::emptyFile},
        {"latin1.txt", QByteArray("Le\xe7on d'\xe9t\xe9"), DocumentTextReader::unknownEncoding},
        {"unknown.txt", QByteArray("# -*- coding: no-such-encoding -*-\nLe\xe7on"),
         DocumentTextReader::unknownEncoding},
        {"binary.txt", QByteArray("PK\x03\x04\0\0\x14\0", 8), DocumentTextReader::notText},
        {"missing.txt", QByteArray(), DocumentTextReader::notText},
    };
    for (const auto &c : cases) {
        // This one file must not exist, so it is the only case that writes nothing.
        if (QByteArray(c.name) != "missing.txt")
            test::writeFileBytes(pathOf(c.name), c.bytes);
        const AppError error = failureOf([&] { DocumentTextReader::readPlainText(pathOf(c.name)); });
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.description().toStdString();
        EXPECT_FALSE(error.description().isEmpty()) << c.name;
    }
}

// Only an editor's or markup's own declaration names an encoding; a first
// line that merely mentions one is text, and valid UTF-8 is always UTF-8.
TEST_F(DocumentTextReaderTest, OnlyAnAnchoredDeclarationNamesTheEncodingAndUtf8StaysUtf8)
{
    // The body begins with a line break, and the expected text leaves it out, which the comparison
    // of the ending allows. E7 is "ç" and E9 is "é" in Latin-1.
    const QByteArray latin1Body("\nLe\xe7on d'\xe9t\xe9");
    const QString latin1Text = QStringLiteral("Leçon d'été");
    const struct
    {
        QByteArray firstLine;
        QByteArray body;
        QString bodyText; // empty: the read is refused
    } cases[] = {
        // Declarations, each read in the encoding it names.
        {"# -*- coding: latin-1 -*-", latin1Body, latin1Text},
        {"-*- mode: text; coding: latin-1 -*-", latin1Body, latin1Text},
        {"# vim: set fileencoding=latin1 :", latin1Body, latin1Text},
        {"# coding=latin-1", latin1Body, latin1Text},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", latin1Body, latin1Text},
        {"<html><head><meta charset=\"windows-1252\">", latin1Body, latin1Text},
        // Ordinary lines: valid UTF-8 is read as it is, whatever they mention.
        {"Lecture 4 \xe2\x80\x94 Coding: Python basics", "\nLe\xc3\xa7on", QStringLiteral("\nLeçon")},
        {"# Notes on encoding: latin1 and UTF-8", "\n\xc3\xa9t\xc3\xa9", QStringLiteral("\nété")},
        {"Meta tags: charset=latin1", "\n\xc3\xa9t\xc3\xa9", QStringLiteral("\nété")},
        {"# -*- coding: latin-1 -*-", "\nLe\xc3\xa7on", QStringLiteral("\nLeçon")},
        // Ordinary lines declare nothing: text that is no UTF-8 is refused.
        {"Lecture 4: coding: latin-1", latin1Body, {}},
        {"# Coding: latin-1 basics", latin1Body, {}},
        {"See <?xml encoding=\"latin1\"?>", latin1Body, {}},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = c.firstLine + c.body;
        // The same file is written again for each case, so a case sees only its own bytes.
        test::writeFileBytes(pathOf("notes.md"), bytes);
        if (c.bodyText.isEmpty()) {
            const AppError error = failureOf([&] { DocumentTextReader::readPlainText(pathOf("notes.md")); });
            EXPECT_EQ(error.code(), DocumentTextReader::unknownEncoding) << c.firstLine.constData();
            continue;
        }
        // Only the body is compared, since that is where the encodings differ. For example, the
        // bytes C3 A7 are "ç" in UTF-8 but would come out as "Ã§" in Latin-1, even below a line
        // that declares Latin-1.
        const QString text = DocumentTextReader::readPlainText(pathOf("notes.md"));
        EXPECT_TRUE(text.endsWith(c.bodyText)) << c.firstLine.constData() << " gives " << text.toStdString();
    }
}

// A text file's size is looked at before it is read: a large one is refused
// at once, saying the limit, never read into memory.
TEST_F(DocumentTextReaderTest, ATextFileLargerThanTheLimitIsRefusedBeforeItIsRead)
{
    QFile sparse(pathOf("dump.txt"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size to be refused. Setting the size without writing
    // makes the file large for the reader at little cost on disk.
    ASSERT_TRUE(sparse.resize(DocumentTextReader::maxTextBytes + 1)); // no byte written: a sparse file
    sparse.close();
    test::writeFileBytes(pathOf("notes.txt"), QByteArray(1000, 'a'));

    const AppError error = failureOf([&] { DocumentTextReader::readPlainText(pathOf("dump.txt")); });

    EXPECT_EQ(error.code(), DocumentTextReader::tooLarge) << error.description().toStdString();
    EXPECT_TRUE(error.description().contains("larger than 10 MB")) << error.description().toStdString();
    // An ordinary file still reads in full: 1000 bytes of "a" give 1000 characters.
    EXPECT_EQ(DocumentTextReader::readPlainText(pathOf("notes.txt")).size(), 1000);
}

} // namespace
