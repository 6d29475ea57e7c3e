// The audio importer's folder and location field: where it opens, and what
// a typed or pasted location does.

#include "app/library/ImportDialogModel.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvel;

class ImportDialogModelTest : public test::TestEnvironment
{
protected:
    // Creates an empty file, or a folder when asked, below the test's temporary folder and returns
    // its full path. Missing parents are made as well: "talks/monday.m4a" first creates "talks".
    QString made(const QString &relative, bool folder = false) const
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(folder ? path : QFileInfo(path).path());
        if (!folder) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return path;
    }

    QTemporaryDir m_root;
};

TEST_F(ImportDialogModelTest, ItOpensInTheLastImportsFolderElseMusicElseHome)
{
    // Taking the Music folder away first makes the fallbacks appear one at a time: home without
    // it, then Music, then the folder of a remembered import.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    QDir(music).removeRecursively();
    EXPECT_EQ(ImportDialogModel::startFolder(), QDir::homePath()) << "no Music folder";
    QDir().mkpath(music);
    EXPECT_EQ(ImportDialogModel::startFolder(), music);

    ImportDialogModel importer;
    importer.remember({QUrl::fromLocalFile(made("talks/monday.m4a")), QUrl::fromLocalFile(made("other/x.wav"))});
    importer.start();
    EXPECT_EQ(importer.folderPath(), m_root.filePath("talks")) << "the first file's folder";

    QDir(m_root.filePath("talks")).removeRecursively();
    // The remembered folder is tested again at each start, so one deleted since then gives way to
    // the Music folder.
    importer.start();
    EXPECT_EQ(importer.folderPath(), music) << "a folder that is gone";
}

TEST_F(ImportDialogModelTest, ATypedOrPastedLocationIsTaken)
{
    const QString file = made("talks/monday.m4a");
    const QString spaced = made("talks/with space.mp3");
    made("talks/sub", true);
    // The "~/Music" row below needs this folder to exist, or it would end as a problem.
    QDir().mkpath(QDir::home().filePath("Music"));
    ImportDialogModel importer;
    importer.setFolder(QUrl::fromLocalFile(m_root.filePath("talks")));

    // The rows share one importer, so their order matters: each starts in the folder the row
    // before left. "monday.m4a" and "sub" are resolved against "talks", ".." climbs back out of
    // "sub", and the two last rows stay in Music. A location that names a file is returned as
    // taken; one that names a folder is entered and returns nothing.
    const struct
    {
        QString typed;
        QList<QUrl> taken;
        QString folder; // shown afterwards
        bool problem;
    } cases[] = {
        {file, {QUrl::fromLocalFile(file)}, m_root.filePath("talks"), false},
        {"  \"" + spaced + "\"\n", {QUrl::fromLocalFile(spaced)}, m_root.filePath("talks"), false},
        {QUrl::fromLocalFile(spaced).toString(), {QUrl::fromLocalFile(spaced)}, m_root.filePath("talks"), false},
        {"monday.m4a", {QUrl::fromLocalFile(file)}, m_root.filePath("talks"), false},
        {"sub", {}, m_root.filePath("talks/sub"), false},
        {"..", {}, m_root.filePath("talks"), false},
        {"~/Music", {}, QDir::home().filePath("Music"), false},
        {m_root.filePath("nothing-here.wav"), {}, QDir::home().filePath("Music"), true},
        {"   ", {}, QDir::home().filePath("Music"), true}, // a blank location changes nothing
    };
    for (const auto &c : cases) {
        EXPECT_EQ(importer.take(c.typed), c.taken) << c.typed.toStdString();
        EXPECT_EQ(importer.folderPath(), c.folder) << c.typed.toStdString();
        EXPECT_EQ(!importer.problem().isEmpty(), c.problem) << c.typed.toStdString();
    }
    // The blank last row changed nothing, so the message of the row before it is still shown.
    EXPECT_TRUE(importer.problem().contains(m_root.filePath("nothing-here.wav")));
}

// What is there but no file is named as what it is, not as missing.
TEST_F(ImportDialogModelTest, ASpecialFileIsRefusedAsNoRegularFileNotAsMissing)
{
    const QString pipe = m_root.filePath("recording.wav");
    // A named pipe with an audio extension: the name looks importable, but opening a pipe for
    // reading would block until something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct
    {
        QString typed;
        QString problem;
    } cases[] = {
        {pipe, pipe + " is not a regular file (it is a pipe, device or socket), so it cannot be imported."},
        {"/dev/null", "/dev/null is not a regular file (it is a pipe, device or socket), so it cannot be imported."},
        {m_root.filePath("gone.wav"), "There is no file or folder at " + m_root.filePath("gone.wav") + "."},
    };
    // A new importer for each row, so no message is carried over from the one before.
    for (const auto &c : cases) {
        ImportDialogModel importer;
        EXPECT_EQ(importer.take(c.typed), QList<QUrl>()) << c.typed.toStdString();
        EXPECT_EQ(importer.problem(), c.problem);
    }
}

// A file chosen in the list (a double click, or Open) is checked as a typed
// one is: a link to a FIFO there is refused, with every other file chosen.
TEST_F(ImportDialogModelTest, AFileChosenInTheListIsTakenOnlyWhenItIsARegularFile)
{
    const QString pipe = m_root.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = m_root.filePath("Lecture.wav");
    // The name in the list ends in .wav and its target is the pipe, so the check must follow the
    // link. The message nevertheless names the link, since that is what the user picked.
    ASSERT_TRUE(QFile::link(pipe, link));
    const QString talk = m_root.filePath("talk.wav");
    QFile file(talk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ImportDialogModel importer;
    // All or nothing: the ordinary talk.wav is held back because the link beside it is refused.
    EXPECT_EQ(importer.takeChosen({QUrl::fromLocalFile(talk), QUrl::fromLocalFile(link)}), QList<QUrl>());
    EXPECT_EQ(importer.problem(),
              link + " is not a regular file (it is a pipe, device or socket), so it cannot be imported.");
    // A choice that succeeds also clears the message of the refused one.
    EXPECT_EQ(importer.takeChosen({QUrl::fromLocalFile(talk)}), QList<QUrl>{QUrl::fromLocalFile(talk)});
    EXPECT_EQ(importer.problem(), QString());
}

TEST_F(ImportDialogModelTest, UpShowsTheEnclosingFolder)
{
    ImportDialogModel importer;
    importer.setFolder(QUrl::fromLocalFile(made("a/b", true)));
    // Starts counting after setFolder(), so the single change seen is the one made by goUp().
    QSignalSpy changed(&importer, &ImportDialogModel::folderChanged);
    importer.goUp();
    EXPECT_EQ(importer.folderPath(), m_root.filePath("a"));
    EXPECT_EQ(changed.size(), 1);
}
