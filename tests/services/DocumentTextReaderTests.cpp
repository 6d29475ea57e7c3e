// A study document's text: a PDF's text layer page by page, a text file in
// the encoding it declares; whatever gives no readable text is refused with
// its reason, never read as an empty or garbled text.

#include "services/DocumentTextReader.h"

#include "platform/system/AppError.h"
#include "support/DocumentFixtures.h"
#include "support/TestEnvironment.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <utility>
#include <vector>

using namespace quorvel;

namespace {

class DocumentTextReaderTest : public test::TestEnvironment
{
protected:
    QString pathOf(const QString &name) const { return m_folder.filePath(name); }

    static AppError failureOf(const std::function<void()> &read)
    {
        try {
            read();
        } catch (const AppError &error) {
            return error;
        }
        ADD_FAILURE() << "the read did not fail";
        return AppError({}, 0, {});
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(DocumentTextReaderTest, APdfIsReadPageByPageWithProgress)
{
    test::writeTextPdf(pathOf("slides.pdf"), {"Photosynthesis", "Chlorophyll absorbs light", "Glucose"});
    std::vector<std::pair<int, int>> steps;

    const QString text = DocumentTextReader::read(pathOf("slides.pdf"), DocumentType::pdf,
                                                  [&](int read, int count) { steps.emplace_back(read, count); });

    const QStringList pages = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(pages.size(), 4) << "each page ends in two line breaks: " << text.toStdString();
    EXPECT_TRUE(pages[0].contains("Photosynthesis"));
    EXPECT_TRUE(pages[1].contains("Chlorophyll absorbs light"));
    EXPECT_TRUE(pages[2].contains("Glucose"));
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(DocumentTextReaderTest, APdfWithoutTextOrThatIsNoPdfIsRefusedWithItsReason)
{
    test::writeScannedPdf(pathOf("scan.pdf"), 2);
    test::writeFileBytes(pathOf("broken.pdf"), "%PDF-1.4\nthis is where the objects would be");
    test::writeFileBytes(pathOf("notes.pdf"), "plain words, no PDF");

    const AppError scanned = failureOf([&] { DocumentTextReader::readPdf(pathOf("scan.pdf")); });
    EXPECT_EQ(scanned.domain(), "DocumentManager");
    EXPECT_EQ(scanned.code(), DocumentTextReader::noTextLayer);
    EXPECT_TRUE(scanned.description().contains("scanned")) << scanned.description().toStdString();
    for (const char *name : {"broken.pdf", "notes.pdf", "missing.pdf"}) {
        const AppError broken = failureOf([&] { DocumentTextReader::readPdf(pathOf(name)); });
        EXPECT_EQ(broken.code(), DocumentTextReader::couldNotOpenPdf) << name;
        EXPECT_TRUE(broken.description().startsWith("Could not open PDF")) << name;
    }
}

QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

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
        {"unknown.txt", QByteArray("coding: no-such-encoding\nwords"), DocumentTextReader::unknownEncoding},
        {"binary.txt", QByteArray("PK\x03\x04\0\0\x14\0", 8), DocumentTextReader::notText},
        {"missing.txt", QByteArray(), DocumentTextReader::notText},
    };
    for (const auto &c : cases) {
        if (QByteArray(c.name) != "missing.txt")
            test::writeFileBytes(pathOf(c.name), c.bytes);
        const AppError error = failureOf([&] { DocumentTextReader::readPlainText(pathOf(c.name)); });
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.description().toStdString();
        EXPECT_FALSE(error.description().isEmpty()) << c.name;
    }
}

} // namespace
