// A message's "Share" menu: the e-mail address with the text as its body,
// cut for mail programs with a note, and the text saved as a file.

#include "app/export/ShareMenuModel.h"
#include "platform/system/LogCapture.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quorvel;

namespace {

// Covers two ways a message leaves through the share menu: a mailto: address handed to a URL
// opener, and a text file written while the event loop runs. The address is checked by decoding
// its body again with bodyOf, so the escaping is proved by a round trip instead of by comparing
// encoded text. A save reports back later, through the saved signal or a failure() that is no
// longer empty, so those tests process events until one of them appears. Each test builds its own
// model, and no failure carries over.
QString bodyOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
}

} // namespace

class ShareMenuModelTest : public test::TestEnvironment
{
};

TEST_F(ShareMenuModelTest, AnEmailCarriesTheTextAndIsCutForMailPrograms)
{
    const QString shortText = QStringLiteral("Plan & review: 100% done?\nYes + more ✅");
    const QUrl shortUrl = ShareMenuModel::mailUrl(shortText);
    EXPECT_EQ(shortUrl.scheme(), "mailto");
    EXPECT_EQ(bodyOf(shortUrl), shortText);

    // 👩‍💻 takes 33 bytes once encoded: the cut never splits it.
    const QString family = QStringLiteral("👩‍💻");
    // One emoji is 11 bytes of UTF-8, each written as %XX, so 500 of them need 16,500 bytes and
    // the text has to be cut.
    const QUrl longUrl = ShareMenuModel::mailUrl(family.repeated(500));
    EXPECT_LE(longUrl.toEncoded().size(), ShareMenuModel::maxMailUrlBytes);
    const QString body = bodyOf(longUrl);
    EXPECT_TRUE(body.contains(QStringLiteral("[Shortened for e-mail:")));
    // The emoji text has no line break of its own, so the first one marks where the kept text
    // ends.
    const QString kept = body.first(body.indexOf(u'\n'));
    EXPECT_GT(kept.size(), 0);
    // The emoji is 5 UTF-16 units long. A cut inside one would leave a remainder: 12 units give 12
    // / 5 = 2 repeats, only 10 units, and the comparison fails.
    EXPECT_EQ(kept, family.repeated(kept.size() / family.size()));

    QList<QUrl> opened;
    ShareMenuModel share;
    // Returning false stands for a desktop where nothing takes the address.
    share.setUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return false;
    });
    EXPECT_FALSE(share.sendByEmail(shortText));
    EXPECT_EQ(opened, QList<QUrl>({shortUrl}));
    EXPECT_FALSE(share.failure().isEmpty()) << "no mail program is said";
}

// Without a mail program (as on the test platform) the message never
// reaches the log: Qt's launcher would print the whole mailto: address; the
// log says only that no program took it.
TEST_F(ShareMenuModelTest, NoMailProgramIsLoggedWithoutTheMessage)
{
    // A message handler is a plain function pointer, so its lambda can capture nothing; a static
    // list is reachable without a capture. It outlives the test body and is therefore cleared
    // first.
    static QStringList qtMessages;
    qtMessages.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { qtMessages.append(message); });
    LogCapture log;
    ShareMenuModel share;
    const bool sent = share.sendByEmail(QStringLiteral("The confidential plan"));
    // The handler applies to the whole process and is put back before any check.
    qInstallMessageHandler(before);
    EXPECT_FALSE(sent);
    EXPECT_FALSE(share.failure().isEmpty());
    EXPECT_EQ(log.lines(), QStringList{"No e-mail program took a message"});
    for (const QString &line : qtMessages + log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("confidential"))) << line.toStdString();
}

TEST_F(ShareMenuModelTest, SavingWritesTheTextOverAnExistingFileOrSaysWhyNot)
{
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("Message.txt"));
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("old") == 3);
    existing.close();

    ShareMenuModel share;
    QSignalSpy saved(&share, &ShareMenuModel::saved);
    share.saveTextFile(QUrl::fromLocalFile(target), QStringLiteral("Straße ✅"));
    ASSERT_TRUE(test::processEventsUntil([&] { return saved.size() == 1; }));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QStringLiteral("Straße ✅").toUtf8());

    // The parent of this path is a regular file, so opening it fails with ENOTDIR. The alert names
    // only the file, not its folder.
    share.saveTextFile(QUrl::fromLocalFile(QDir(target).filePath(QStringLiteral("inside.txt"))), QStringLiteral("x"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !share.failure().isEmpty(); }));
    EXPECT_EQ(share.failure(), "The text could not be saved to inside.txt: " + qt_error_string(ENOTDIR));
}

TEST_F(ShareMenuModelTest, OnAFullDiskTheExistingFileStaysAndTheAlertSaysWhy)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    const QByteArray old = QByteArray("the message as it was saved before\n").repeated(50);
    // The old file has to be written before fill(), while there is still room for it.
    disk.put("Message.txt", old);
    disk.fill();

    ShareMenuModel share;
    QSignalSpy saved(&share, &ShareMenuModel::saved);
    share.saveTextFile(QUrl::fromLocalFile(disk.path() + "/Message.txt"), QStringLiteral("new"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !share.failure().isEmpty(); }));
    EXPECT_EQ(share.failure(), "The text could not be saved to Message.txt: " + qt_error_string(ENOSPC));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(test::bytesOf(disk.path() + "/Message.txt"), old);
    // Besides the old file only the filler is there: the failed save leaves no partial file
    // behind.
    EXPECT_EQ(test::namesIn(disk.path()), QStringList({"Message.txt", "filler"}));
}
