/*
 * Checks the platform services of the application: stored preferences, owner-only files, the
 * choice of folders, the edition, translated texts, log capture and the error type. The
 * preferences tests mostly write through one object and read through a fresh one or QSettings, so
 * that the file is judged and not the memory of the writer. File modes are compared under a set
 * umask, and links are planted to see which of them are followed. Environment variables, the
 * umask, the installed Localization and the log sink belong to the whole process, so a change that
 * is left behind reaches the tests that run later.
 */
#include "platform/system/AppError.h"
#include "platform/system/AppInfo.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/LogCapture.h"
#include "platform/system/OwnerOnlyFiles.h"
#include "platform/system/Paths.h"
#include "platform/system/Preferences.h"
#include "support/DocumentFixtures.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"
#include "support/ScopedUmask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <unistd.h>

using namespace quorvel;

class PreferencesTest : public test::TestEnvironment
{
};

TEST_F(PreferencesTest, TellsAbsentKeysFromStoredValues)
{
    auto &preferences = environment().preferences();
    EXPECT_FALSE(preferences.boolValue(QStringLiteral("autoGenerateActionItems")).has_value());

    preferences.setValue(QStringLiteral("autoGenerateActionItems"), false);
    preferences.setValue(QStringLiteral("com.velmont.quorvel.compressionCheckWindow"), 90);
    preferences.setValue(QStringLiteral("com.velmont.quorvel.transcriptionModel"), QStringLiteral("OpenAI"));

    // An empty optional is not equal to false, so this holds only if the key is present and its
    // value is false.
    EXPECT_EQ(preferences.boolValue(QStringLiteral("autoGenerateActionItems")), false);
    EXPECT_EQ(preferences.integerValue(QStringLiteral("com.velmont.quorvel.compressionCheckWindow")), 90);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("com.velmont.quorvel.transcriptionModel")),
              QStringLiteral("OpenAI"));
    // Text that is no number reads as no value, not as 0, so a caller can still apply its own
    // default.
    EXPECT_FALSE(preferences.integerValue(QStringLiteral("com.velmont.quorvel.transcriptionModel")).has_value());

    preferences.remove(QStringLiteral("autoGenerateActionItems"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("autoGenerateActionItems")));
}

TEST_F(PreferencesTest, ValuesSurviveReopeningTheFile)
{
    const QString file = dataFolder() + QStringLiteral("/reopen.ini");
    {
        // The block ends the writer before the file is opened again. No sync is called, so the
        // values must reach the file without one.
        Preferences preferences(file);
        preferences.setValue(QStringLiteral("com.velmont.mac.detailTutorialShown"), true);
        preferences.setValue(QStringLiteral("ratio"), 0.25);
    }
    Preferences reopened(file);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("com.velmont.mac.detailTutorialShown")), true);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("ratio")), 0.25);
    // The same rule for another type: 0.25 is neither true nor false, so it gives no value.
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("ratio")).has_value());
}

// The preferences hold the action items' texts and assignees: nobody else
// may read them at any moment, whatever the umask.
TEST_F(PreferencesTest, TheFileIsOwnerOnlyFromItsFirstByte)
{
    // Under 022 a file created the ordinary way gets 0644 and a folder 0755, so 0600 and 0700 show
    // that the rights were narrowed on purpose.
    const test::ScopedUmask usual(022);
    const QString parent = dataFolder() + QStringLiteral("/config");
    const QString folder = parent + QStringLiteral("/Velmont");
    const QString file = folder + QStringLiteral("/Quorvel.conf");
    // Leaves a file with mode 0644 in a folder with mode 0755, both of which Preferences has to
    // narrow.
    const auto leftOpenEarlier = [&] {
        QDir().mkpath(folder);
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("[General]\nshown=true\n");
    };
    const struct
    {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"a new file", [] {}},
        {"a file an earlier version left open", leftOpenEarlier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Preferences preferences(file);
        // Saving twice matters: the second save meets a file that already exists, and its mode
        // must hold then too.
        for (const QString &assignee : {QStringLiteral("Ada"), QStringLiteral("Grace")}) {
            preferences.setValue(QStringLiteral("actionItems/assignee"), assignee);
            preferences.sync();
            EXPECT_EQ(test::modeOf(file), 0600);
            EXPECT_EQ(test::modeOf(folder), 0700);
        }
        EXPECT_EQ(Preferences(file).stringValue(QStringLiteral("actionItems/assignee")), QStringLiteral("Grace"));
        // The next case must start without the file and folder of this one, or its prepare step
        // would not decide what Preferences finds.
        QDir(parent).removeRecursively();
    }
}

// Written whole by the application, read by QSettings: what goes in comes
// back, whatever the key or the text holds.
TEST_F(PreferencesTest, ValuesOfEveryKindReadBackThroughQSettings)
{
    // Holds each of the 256 byte values once, among them zero, quotes, backslash and line ends,
    // which a text format has to escape.
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.append(char(byte));
    const struct
    {
        // A slash divides group from key, so keys with spaces, =, % or the group name General test
        // the escaping of names as well as that of values.
        QString key;
        QVariant value;
        QVariant readBack; // as QSettings reads a file: text
    } cases[] = {
        {"plain", "OpenAI", "OpenAI"},
        {"actionItems/cache", R"([{"title":"Ship \"it\"","assignee":"Ada"}])",
         R"([{"title":"Ship \"it\"","assignee":"Ada"}])"},
        {"lines",
         "one\ntwo\r\n\tthree\u0001"
         "4\u007F",
         "one\ntwo\r\n\tthree\u0001"
         "4\u007F"},
        {"spaces", "  a, b; c = d # e  ", "  a, b; c = d # e  "},
        {"at", "@ByteArray(not bytes)", "@ByteArray(not bytes)"},
        {"empty", "", ""},
        {"unicode", "Straße 👩‍💻 \u202E", "Straße 👩‍💻 \u202E"},
        {"Key with spaces=/and é/%U0041", "odd key", "odd key"},
        {"General/x", "group named General", "group named General"},
        {"bytes", everyByte, everyByte},
        {"flag", true, "true"},
        {"count", 90, "90"},
        {"ratio", 0.1, "0.1"},
    };
    const QString file = dataFolder() + QStringLiteral("/kinds.ini");
    {
        Preferences preferences(file);
        for (const auto &c : cases)
            preferences.setValue(c.key, c.value);
    }
    const Preferences reopened(file);
    const QSettings settings(file, QSettings::IniFormat);
    // A key that was split, merged or written twice under different escapes would change the
    // number of keys even where the lookups below succeed.
    EXPECT_EQ(settings.allKeys().size(), std::size(cases));
    for (const auto &c : cases) {
        EXPECT_EQ(settings.value(c.key), c.readBack) << c.key.toStdString();
        EXPECT_TRUE(reopened.contains(c.key)) << c.key.toStdString();
    }
    // The typed getters turn the stored text back into values: "true" becomes true, "90" becomes
    // 90, and "0.1" gives exactly the double that was saved.
    EXPECT_EQ(reopened.dataValue("bytes"), everyByte);
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("count"), 90);
    EXPECT_EQ(reopened.doubleValue("ratio"), 0.1);
}

// The user's own link at the preferences' place (a dotfiles manager's):
// the file it names is read, narrowed and written, and the link stays.
TEST_F(PreferencesTest, TheUsersOwnLinkIsReadAndWrittenThroughAndKept)
{
    const test::ScopedUmask usual(022);
    const QString file = dataFolder() + QStringLiteral("/config/Velmont/Quorvel.conf");
    const QString target = test::plantLinkToReadableFile(file, "[General]\nmirror/pendingDeletions=Lecture.wav\n");
    // Without a link in place the rest would pass on an ordinary file and prove nothing.
    ASSERT_TRUE(QFileInfo(file).isSymLink());

    Preferences preferences(file);
    EXPECT_EQ(preferences.stringValue(QStringLiteral("mirror/pendingDeletions")), QStringLiteral("Lecture.wav"));
    // Nothing has been set or saved yet: opening the preferences is enough to narrow the file
    // behind the link.
    EXPECT_EQ(test::modeOf(target), 0600);
    preferences.setValue(QStringLiteral("actionItems/assignee"), QStringLiteral("Ada"));
    EXPECT_TRUE(preferences.sync());

    // A save that renamed a new file over this path would replace the link itself, and the file it
    // names would stop changing.
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), target) << "the link is kept";
    EXPECT_EQ(test::modeOf(target), 0600);
    // Both the entry that was there before and the new one must be in the file, so saving adds to
    // what was read.
    const Preferences reopened(file);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("mirror/pendingDeletions")), QStringLiteral("Lecture.wav"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("actionItems/assignee")), QStringLiteral("Ada"));
}

// A link to anything but a file of the user's is neither read nor replaced:
// saves fail naming it, and it still leads where it led.
TEST_F(PreferencesTest, ALinkToAnythingElseIsNeitherReadNorReplaced)
{
    for (const test::ForeignTarget kind : test::everyForeignTarget) {
        SCOPED_TRACE(test::nameOf(kind));
        // Each kind gets a folder of its own, numbered by its enum value, so one case's link
        // cannot stand in the way of the next.
        const QString file = dataFolder() + QStringLiteral("/config-%1/Quorvel.conf").arg(int(kind));
        const QString target = test::plantLinkTo(kind, file);
        if (target.isEmpty())
            continue; // another user's file needs root
        const QFileInfo before(target);

        Preferences preferences(file);
        EXPECT_TRUE(preferences.stringValue(QStringLiteral("anything")) == std::nullopt);
        preferences.setValue(QStringLiteral("actionItems/assignee"), QStringLiteral("Ada"));
        // setValue reports nothing here; the failure shows in the result of sync and in the text
        // of saveFailure.
        EXPECT_FALSE(preferences.sync());
        // The two uses below dereference the optional, so the test must stop here if it is empty.
        ASSERT_TRUE(preferences.saveFailure());
        EXPECT_TRUE(preferences.saveFailure()->contains(file)) << preferences.saveFailure()->toStdString();
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
        EXPECT_EQ(QFileInfo(target).exists(), before.exists());
        EXPECT_EQ(test::modeOf(target), test::modeOf(before.filePath()));
        EXPECT_EQ(QFileInfo(target).size(), before.size());
    }
}

// placeOf: the user's own link, even through another link, leads to the
// file it names; any other link is refused with a message naming it.
TEST(OwnerOnlyFilesTest, ThePlaceOfAPrivateFileIsTheUsersOwnFileOnly)
{
    const QTemporaryDir folder;
    const QString regular = folder.filePath("store.db");
    // Opening the temporary QFile creates an empty file, which is closed again at the end of the
    // statement.
    ASSERT_TRUE(QFile(regular).open(QIODevice::WriteOnly));
    // Never created: a path where nothing stands yet is a valid place, as a new file has to start
    // somewhere.
    const QString missing = folder.filePath("missing.db");
    const QString link = folder.filePath("linked.db");
    const QString target = test::plantLinkToReadableFile(link, "the user's store");
    const QString chained = folder.filePath("chained.db");
    // Two steps to resolve: chained.db leads to linked.db, which leads to the target.
    ASSERT_TRUE(QFile::link(link, chained));
    // A path that is no link comes back as given. For links the canonical path is expected, which
    // has every link on the way resolved, including one above the temporary folder.
    const struct
    {
        QString path;
        QString place;
    } followed[] = {{regular, regular},
                    {missing, missing},
                    {link, QFileInfo(target).canonicalFilePath()},
                    {chained, QFileInfo(target).canonicalFilePath()}};
    for (const auto &c : followed)
        EXPECT_EQ(OwnerOnlyFiles::placeOf(c.path), c.place) << c.path.toStdString();

    for (const test::ForeignTarget kind : test::everyForeignTarget) {
        SCOPED_TRACE(test::nameOf(kind));
        const QString refused = folder.filePath(QStringLiteral("refused-%1.db").arg(int(kind)));
        if (test::plantLinkTo(kind, refused).isEmpty())
            continue; // another user's file needs root
        try {
            // The result is dropped because only the exception counts. If none comes, the next
            // line records a failure without ending the loop, so the remaining kinds are still
            // tried.
            OwnerOnlyFiles::placeOf(refused);
            ADD_FAILURE() << "followed";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.description().contains(refused)) << error.description().toStdString();
            // ELOOP is what opening a link with O_NOFOLLOW reports. Its system text speaks of too
            // many levels of links, which would mislead the user, so the message has to explain
            // the refusal in other words.
            EXPECT_FALSE(error.description().contains(qt_error_string(ELOOP))) << error.description().toStdString();
        }
    }
}

// Each way of reaching a private file refuses a link at its place and
// leaves the file the link names as it was; a regular file is served.
TEST(OwnerOnlyFilesTest, ALinkAtAPrivateFilesPlaceIsNeverFollowed)
{
    // Makes the files created below start at 0644, so that both an unwanted and a wanted change of
    // mode can be seen.
    const test::ScopedUmask usual(022);
    const QTemporaryDir folder;
    const struct
    {
        const char *name;
        // Brings the different calls to one shape, path in and success out, so that one loop can
        // put them through the same steps.
        std::function<bool(const QString &)> reach;
    } cases[] = {
        {"makeFile", &OwnerOnlyFiles::makeFile},
        {"narrowFile", &OwnerOnlyFiles::narrowFile},
        {"openToRead",
         [](const QString &path) {
             // The descriptor is negative on failure and otherwise has to be closed here. Success
             // also asks standsAt to confirm that it belongs to this path.
             const int descriptor = OwnerOnlyFiles::openToRead(path);
             const bool opened = descriptor >= 0 && OwnerOnlyFiles::standsAt(descriptor, path);
             if (descriptor >= 0)
                 ::close(descriptor);
             return opened;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = folder.filePath(QStringLiteral("%1-link.db").arg(c.name));
        const QString target = test::plantLinkToReadableFile(link, "another file");
        EXPECT_FALSE(c.reach(link));
        EXPECT_EQ(test::modeOf(target), 0644) << "the link's target keeps its mode";
        EXPECT_TRUE(QFileInfo(link).isSymLink());

        // The name is built from the case's name, which is how the mode checks after the loop find
        // makeFile.db and narrowFile.db.
        const QString regular = folder.filePath(QStringLiteral("%1.db").arg(c.name));
        QFile made(regular);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        // The file already exists at this point, so makeFile must accept an existing regular file
        // and not only create new ones.
        EXPECT_TRUE(c.reach(regular));
    }
    // Both files began at 0644 and were narrowed by the calls. The file of openToRead is left out,
    // since reading promises nothing about the mode.
    EXPECT_EQ(test::modeOf(folder.filePath("makeFile.db")), 0600);
    EXPECT_EQ(test::modeOf(folder.filePath("narrowFile.db")), 0600);
}

// The model that comes with the program is found whatever the user's own
// models folder holds that is no model: nothing, or a model's folder left
// without its file.
TEST(PathsTest, TheInstalledModelIsFoundUnlessTheUsersOwnFolderHoldsAModel)
{
    // An unset variable and an empty one both read as empty here, and the guard below sets the
    // variable again only if it held something.
    const QByteArray overridden = qgetenv("QUORVEL_MODELS_DIR");
    qunsetenv("QUORVEL_MODELS_DIR");
    const auto restore = qScopeGuard([&overridden] {
        if (!overridden.isEmpty())
            qputenv("QUORVEL_MODELS_DIR", overridden);
    });
    const QTemporaryDir root;
    // What makes a folder a model is the file of this name inside it. The content is a dummy, so
    // finding a model cannot depend on reading it.
    const auto putModel = [](const QString &folder) {
        QDir().mkpath(folder);
        test::writeFileBytes(folder + QLatin1Char('/') + QLatin1String(Paths::modelFileName), "weights");
    };
    const QString installed = root.filePath("share/quorvel/models");
    putModel(installed + "/openai_whisper-base");
    const struct
    {
        const char *name;
        std::function<void(const QString &)> make;
        bool ownIsUsed;
    } cases[] = {
        {"no folder", [](const QString &) {}, false},
        {"an empty folder", [](const QString &own) { QDir().mkpath(own); }, false},
        {"a model's folder without its file", [](const QString &own) { QDir().mkpath(own + "/openai_whisper-tiny"); },
         false},
        {"a model", [&putModel](const QString &own) { putModel(own + "/openai_whisper-tiny"); }, true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new data folder for each case keeps a model made by one from being found by another.
        const QString data = root.filePath(QStringLiteral("data-%1").arg(index++));
        // Built before the case fills the folder, so modelsFolder has to look at the disk when it
        // is called; an answer fixed in the constructor would miss the model of the last case.
        const Paths paths(data, data + "/Documents", installed);
        c.make(paths.userModelsFolder());
        EXPECT_EQ(paths.modelsFolder(), c.ownIsUsed ? paths.userModelsFolder() : installed);
    }
    const QString data = root.filePath("data-without-any");
    // Neither place holds a model now, so the answer falls back to the user's own folder although
    // that does not exist yet.
    EXPECT_EQ(Paths(data, data, root.filePath("none")).modelsFolder(), data + "/models") << "where to put one";
}

TEST_F(PreferencesTest, OnAFullDiskTheFileStaysAsItWasAndTheChangeIsSavedOnceThereIsRoom)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    const QString file = disk.path() + QStringLiteral("/config/Quorvel.conf");
    Preferences preferences(file);
    preferences.setValue(QStringLiteral("actionItems/assignee"), QStringLiteral("Ada"));
    preferences.setValue(QStringLiteral("autoGenerateActionItems"), true);
    // Taken while there is still room, as the state that the failed save must leave behind.
    const QByteArray before = test::bytesOf(file);
    disk.fill();

    // Started after the setup, so only lines from the failed saves are counted.
    LogCapture log;
    // The text has just 28 × 9 = 252 characters; it cannot be saved because the disk has been
    // filled, not because of its own size.
    preferences.setValue(QStringLiteral("actionItems/cache"),
                         QStringLiteral("a cache larger than the disk").repeated(9));
    EXPECT_FALSE(preferences.sync());
    EXPECT_EQ(preferences.saveFailure(), qt_error_string(ENOSPC));
    EXPECT_EQ(test::bytesOf(file), before) << "the file is kept byte for byte";
    // A failed save must not leave a half-written helper file beside the real one.
    EXPECT_EQ(test::namesIn(QFileInfo(file).path()), QStringList{"Quorvel.conf"});
    ASSERT_EQ(log.lines().size(), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.lines().first(),
              "⚠️ The preferences could not be saved: “Quorvel.conf” could not be saved: "
                  + qt_error_string(ENOSPC));
    EXPECT_EQ(preferences.stringValue(QStringLiteral("actionItems/cache")),
              QStringLiteral("a cache larger than the disk").repeated(9))
        << "kept in memory meanwhile";

    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/filler")));
    // No value is set again after room was made, so sync itself has to remember that a change is
    // still unsaved and try once more.
    EXPECT_TRUE(preferences.sync());
    // A save that succeeds clears the earlier failure, so a caller sees only the present state.
    EXPECT_EQ(preferences.saveFailure(), std::nullopt);
    const Preferences reopened(file);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("actionItems/cache")),
              QStringLiteral("a cache larger than the disk").repeated(9));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("actionItems/assignee")), QStringLiteral("Ada"));
}

TEST(AppInfoTest, EditionFollowsTheProgramName)
{
    // The cases fix the matching rule: the folder part is dropped, case is ignored, and the whole
    // remaining name must match. So LECTORIX is recognised, while lectorix-beta and an empty name
    // get the default edition.
    const struct
    {
        const char *program;
        const char *applicationId;
        const char *productName;
    } cases[] = {
        {"/usr/bin/quorvel", "com.velmont.quorvel", "Quorvel"},
        {"./lectorix", "com.velmont.lectorix", "Lectorix"},
        {"LECTORIX", "com.velmont.lectorix", "Lectorix"},
        {"/opt/lectorix-beta", "com.velmont.quorvel", "Quorvel"},
        {"", "com.velmont.quorvel", "Quorvel"},
    };
    for (const auto &entry : cases) {
        const AppInfo info = AppInfo::fromExecutableName(QString::fromUtf8(entry.program));
        EXPECT_EQ(info.applicationId(), QString::fromUtf8(entry.applicationId)) << entry.program;
        EXPECT_EQ(info.productName(), QString::fromUtf8(entry.productName)) << entry.program;
    }
}

TEST(PathsTest, DocumentsFolderFollowsEnvironmentOverrides)
{
    qputenv("QUORVEL_DATA_DIR", "/tmp/quorvel-data");
    // With only the data folder given, the documents folder is derived from it.
    qunsetenv("QUORVEL_DOCUMENTS_DIR");
    EXPECT_EQ(Paths::fromEnvironment(QStringLiteral("com.velmont.quorvel")).documentsFolder(),
              QStringLiteral("/tmp/quorvel-data/Documents"));
    // The documents override wins over the derived folder, and its trailing slash is dropped, so
    // that paths can be joined to it with a slash of their own.
    qputenv("QUORVEL_DOCUMENTS_DIR", "/tmp/elsewhere/");
    EXPECT_EQ(Paths::fromEnvironment(QStringLiteral("com.velmont.quorvel")).documentsFolder(),
              QStringLiteral("/tmp/elsewhere"));
    qunsetenv("QUORVEL_DATA_DIR");
    qunsetenv("QUORVEL_DOCUMENTS_DIR");
    // With neither variable set, the application id names the data folder, which keeps the two
    // editions' data apart.
    const Paths standard = Paths::fromEnvironment(QStringLiteral("com.velmont.lectorix"));
    EXPECT_TRUE(standard.dataFolder().endsWith(QStringLiteral("/com.velmont.lectorix")));
    EXPECT_EQ(standard.documentsFolder(), standard.dataFolder() + QStringLiteral("/Documents"));
}

TEST(LocalizationTest, FallsBackToTheEnglishKey)
{
    Localization table;
    table.setTable({{QStringLiteral("Sign In"), QStringLiteral("Anmelden")}});
    Localization::install(&table);
    EXPECT_EQ(localized(QStringLiteral("Sign In")), QStringLiteral("Anmelden"));
    EXPECT_EQ(localized(QStringLiteral("Something went wrong")), QStringLiteral("Something went wrong"));
    // The table has no contexts: the lookup goes by the source text alone, so any context, here
    // Main, finds the entry.
    EXPECT_EQ(QCoreApplication::translate("Main", "Sign In"), QStringLiteral("Anmelden"));
    // The table is a local variable whose address was handed to install, so it is taken out before
    // it goes out of scope.
    Localization::install(nullptr);
    EXPECT_EQ(localized(QStringLiteral("Sign In")), QStringLiteral("Sign In"));
}

// Every counted text of the app, in the forms a person writes: C++ reads
// them through localized(), QML's qsTr() through the installed translator.
TEST(LocalizationTest, CountedTextsReadInTheirEnglishForms)
{
    // %n becomes the number and (s) is kept as an s or dropped. Only 1 takes the singular: 21
    // gives "21 recordings", although it ends in 1.
    const struct
    {
        const char *text;
        int count;
        const char *shown;
    } cases[] = {
        {"%n recording(s)", 0, "0 recordings"},
        {"%n recording(s)", 1, "1 recording"},
        {"%n recording(s)", 2, "2 recordings"},
        {"%n recording(s)", 21, "21 recordings"},
        {"At least %n character(s)", 1, "At least 1 character"},
        {"At least %n character(s)", 6, "At least 6 characters"},
    };
    // Runs once without a table and once with an empty one, as localized must form the text in
    // both states. The check through translate needs the installed translator, because Qt alone
    // fills in %n but leaves "(s)" standing.
    for (const bool installed : {false, true}) {
        Localization table;
        Localization::install(installed ? &table : nullptr);
        for (const auto &c : cases) {
            EXPECT_EQ(localized(QString::fromUtf8(c.text), c.count), c.shown) << c.text << " " << installed;
            if (installed) {
                EXPECT_EQ(QCoreApplication::translate("View", c.text, nullptr, c.count), c.shown) << c.text;
            }
        }
        Localization::install(nullptr);
    }
}

TEST(LocalizationTest, ATableEntryWinsOverTheEnglishForm)
{
    Localization table;
    table.setTable({{QStringLiteral("%n recording(s)"), QStringLiteral("%n Aufnahme(n)")}});
    Localization::install(&table);
    // The number is still filled in, but "(n)" stays as written: the English rule for endings is
    // not applied to text from the table.
    EXPECT_EQ(localized(QStringLiteral("%n recording(s)"), 1), QStringLiteral("1 Aufnahme(n)"));
    EXPECT_EQ(QCoreApplication::translate("View", "%n recording(s)", nullptr, 3), QStringLiteral("3 Aufnahme(n)"));
    // No count is passed, so the "(s)" is taken as ordinary text.
    EXPECT_EQ(QCoreApplication::translate("View", "Uncounted (s)"), QStringLiteral("Uncounted (s)"))
        << "only a counted text takes a form";
    Localization::install(nullptr);
}

TEST(LogCaptureTest, CapturesLinesFromAnyThreadAndRestoresTheSink)
{
    {
        // The captures nest: while inner lives it receives the lines, and when it ends they must
        // go to outer again.
        LogCapture outer;
        {
            LogCapture inner;
            ConsoleLog::write(QStringLiteral("✅ inner line"));
            test::runOnPoolThread([] { ConsoleLog::write(QStringLiteral("from worker")); });
            EXPECT_EQ(inner.lines(), (QStringList{"✅ inner line", "from worker"}));
        }
        ConsoleLog::write(QStringLiteral("outer line"));
        // Exactly one line, so what inner captured was not passed on to outer as well.
        EXPECT_EQ(outer.lines(), QStringList{"outer line"});
    }
}

TEST(AppErrorTest, CarriesDomainCodeAndDescription)
{
    // Caught as std::exception, the way a general handler would, to show that the full error can
    // still be reached from there by a cast.
    try {
        throw AppError(QStringLiteral("RecordingManager"), -1, QStringLiteral("Recording file is empty"));
    } catch (const std::exception &error) {
        const auto *appError = dynamic_cast<const AppError *>(&error);
        // The checks below dereference the pointer, so a failed cast has to end the test here.
        ASSERT_NE(appError, nullptr);
        EXPECT_EQ(appError->domain(), QStringLiteral("RecordingManager"));
        EXPECT_EQ(appError->code(), -1);
        // what() returns a C string, so the characters are compared and not the pointers.
        EXPECT_STREQ(error.what(), "Recording file is empty");
    }
}
