// The transcribe tool's command line and its messages for inputs it cannot use.

#include "TranscribeArguments.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using quorvel::tools::TranscribeArguments;

namespace {

// Puts a program name first, as argv has it. parse() receives the whole line and must not count
// that name as an audio file.
QStringList commandLine(std::initializer_list<const char *> arguments)
{
    QStringList line{QStringLiteral("transcribe")};
    for (const char *argument : arguments)
        line.append(QString::fromUtf8(argument));
    return line;
}

// Covers both ends of the thread range, 1 and 256, a value given as the next argument or after an
// equals sign, and options before and after the file. An option left out must come back as
// nullopt, so that the caller can tell it from one that was given.
TEST(TranscribeArgumentsTest, UsableCommandLines)
{
    const struct
    {
        // An initializer_list only refers to its array. Initialized by braces inside this
        // aggregate, the arrays live as long as cases does; a list assigned later would be left
        // dangling.
        std::initializer_list<const char *> arguments;
        std::optional<QString> model;
        std::optional<int> threads;
    } cases[] = {
        {{"talk.m4a"}, std::nullopt, std::nullopt},
        {{"talk.m4a", "--threads", "1"}, std::nullopt, 1},
        {{"--threads=256", "talk.m4a"}, std::nullopt, 256},
        {{"talk.m4a", "--model", "tiny", "--threads", "4"}, QStringLiteral("tiny"), 4},
    };
    for (const auto &c : cases) {
        const TranscribeArguments parsed = TranscribeArguments::parse(commandLine(c.arguments));
        // Added to each expectation, so that a failure tells which row it came from.
        const std::string line = commandLine(c.arguments).join(' ').toStdString();
        EXPECT_EQ(parsed.error(), QString()) << line;
        EXPECT_EQ(parsed.audioFile(), QStringLiteral("talk.m4a")) << line;
        EXPECT_EQ(parsed.modelName(), c.model) << line;
        EXPECT_EQ(parsed.threadCount(), c.threads) << line;
    }
}

// The messages are compared whole, so a change of wording in the tool has to be made here too. 0
// and 257 lie just outside the range, 2.5 must be refused rather than cut to 2, and -2 must be
// read as the value of --threads, not as an option of its own.
TEST(TranscribeArgumentsTest, MistakesAreNamed)
{
    const struct
    {
        std::initializer_list<const char *> arguments;
        const char *error;
    } cases[] = {
        {{"talk.m4a", "--threads", "abc"}, "--threads takes a whole number from 1 to 256, not \"abc\"."},
        {{"talk.m4a", "--threads", "0"}, "--threads takes a whole number from 1 to 256, not \"0\"."},
        {{"talk.m4a", "--threads", "-2"}, "--threads takes a whole number from 1 to 256, not \"-2\"."},
        {{"talk.m4a", "--threads", "2.5"}, "--threads takes a whole number from 1 to 256, not \"2.5\"."},
        {{"talk.m4a", "--threads", "257"}, "--threads takes a whole number from 1 to 256, not \"257\"."},
        {{"talk.m4a", "--threads"}, "Missing value after '--threads'."},
        {{}, "Give the audio file to transcribe."},
        {{"a.m4a", "b.m4a"}, "Give one audio file, not 2."},
        {{"talk.m4a", "--speed", "2"}, "Unknown option 'speed'."},
    };
    for (const auto &c : cases) {
        const TranscribeArguments parsed = TranscribeArguments::parse(commandLine(c.arguments));
        EXPECT_EQ(parsed.error(), QString::fromUtf8(c.error)) << commandLine(c.arguments).join(' ').toStdString();
        // No row may leave a usable count behind, whether the mistake lies in --threads or
        // elsewhere on the line.
        EXPECT_FALSE(parsed.threadCount());
    }
}

// The line has no audio file, which by itself is a mistake ("Give the audio file to transcribe."),
// so a request for help must take precedence over that check.
TEST(TranscribeArgumentsTest, HelpIsNoMistake)
{
    const TranscribeArguments parsed = TranscribeArguments::parse(commandLine({"--help"}));
    EXPECT_TRUE(parsed.helpRequested());
    EXPECT_EQ(parsed.error(), QString());
    EXPECT_TRUE(parsed.helpText().contains(QLatin1String("--threads <N>")));
}

TEST(TranscribeArgumentsTest, AnAudioFileThatCannotBeReadIsNamedWithTheReason)
{
    QTemporaryDir folder;
    const QString audio = folder.filePath(QStringLiteral("talk.m4a"));
    const QString locked = folder.filePath(QStringLiteral("locked.m4a"));
    // Opening for writing creates the files, and each is closed as its QFile goes out of scope.
    // They stay empty: audioFileProblem() must accept talk.m4a without judging its content.
    for (const QString &path : {audio, locked}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The read permission is removed only once the file exists. Trying to open it then shows
    // whether permissions bind this user; where they do not, the last expectation could not hold
    // and is skipped.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const bool permissionsCount = !QFile(locked).open(QIODevice::ReadOnly); // not for the superuser

    EXPECT_EQ(TranscribeArguments::audioFileProblem(audio), QString());
    // A folder exists and can be opened to some extent, so it needs a message of its own, apart
    // from the one for a missing path.
    EXPECT_EQ(TranscribeArguments::audioFileProblem(folder.path()),
              folder.path() + QStringLiteral(" is a directory, not an audio file."));
    EXPECT_EQ(TranscribeArguments::audioFileProblem(folder.filePath(QStringLiteral("gone.m4a"))),
              folder.filePath(QStringLiteral("gone.m4a")) + QStringLiteral(": no such file."));
    if (permissionsCount) {
        EXPECT_EQ(TranscribeArguments::audioFileProblem(locked),
                  locked + QStringLiteral(" cannot be read (no permission)."));
    }
}

// The folder is only passed as text and need not exist. The message is checked in parts, which
// leaves its other wording free: it must quote the model's name, say where it was looked for and
// mention the variable QUORVEL_MODELS_DIR.
TEST(TranscribeArgumentsTest, AMissingModelNamesTheFolderAndTheVariable)
{
    const QString message = TranscribeArguments::missingModelMessage(QStringLiteral("openai_whisper-tiny.en"),
                                                                     QStringLiteral("/srv/models"));
    EXPECT_TRUE(message.contains(QLatin1String("\"openai_whisper-tiny.en\" is not installed in /srv/models")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("QUORVEL_MODELS_DIR"))) << message.toStdString();
}

} // namespace
