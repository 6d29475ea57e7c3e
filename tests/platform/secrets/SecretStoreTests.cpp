/*
 * Checks where provider keys are kept and which copy of a key is used: a secret service when one
 * answers, otherwise a settings file that only its owner may read. The store tests load a
 * SecretStore over a fake backend, then store keys and look at the backend, the store's values and
 * the file itself. The file class is also tested alone, on a full disk and with links in the
 * file's place, and ProviderSettings shows which source of a key wins. Each fixture test has its
 * own temporary folder, where a later store finds what an earlier one left.
 */
#include "fakes/FakeSecretBackend.h"

#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "support/FileModes.h"
#include "support/FullDisk.h"
#include "support/RunTask.h"
#include "support/ScopedUmask.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Has to stay well-formed, as the link test makes an endpoint from it, and has to end in "mnop",
// which the masking test expects to see.
const QString openAIKey = QStringLiteral("v2|0a1b2c3d|abcdefghijklmnop");

class SecretStoreTest : public TestEnvironment
{
protected:
    // The folder "quorvel" does not exist when a test starts; the writer under test has to make
    // it.
    QString file() const { return m_folder.filePath(QStringLiteral("quorvel/providers.conf")); }
    // A file that cannot be opened gives empty bytes, so a check that something is absent also
    // passes without a file. Pair it with a check for text that has to be there.
    QByteArray fileText() const
    {
        QFile text(file());
        text.open(QIODevice::ReadOnly);
        return text.readAll();
    }
    void writeFile(const QByteArray &text) const
    {
        // Goes through the real writer first, so that the folder exists before the plain QFile
        // opens the path. Truncate then drops whatever this call wrote, and the file holds exactly
        // the given text.
        OwnerOnlyIniFile(file()).setValue(QStringLiteral("unused"), QStringLiteral("x"), QString());
        QFile out(file());
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text);
    }

    QTemporaryDir m_folder;
};

TEST_F(SecretStoreTest, WithASecretServiceKeysGoThereAndLeaveNoCopyInTheFile)
{
    writeFile("[OpenAI]\nkey = old-key-in-the-clear\nurl = https://proxy.example/5eed1234/00c0ffee\n");
    auto backend = std::make_shared<test::FakeSecretBackend>(true);
    SecretStore store(backend, file());
    runTask(store.load({QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    EXPECT_EQ(store.road(), SecretStore::Road::SecretService);
    // Kept in the file before: still used until a new key is entered.
    EXPECT_EQ(store.value(QStringLiteral("OpenAI")), QStringLiteral("old-key-in-the-clear"));

    // Storing a new key has to do three things at once: give it to the backend, make it the
    // store's current value, and take the old key line out of the file while the url beside it
    // stays.
    runTask(store.store(QStringLiteral("OpenAI"), openAIKey));

    EXPECT_EQ(backend->secrets.value(QStringLiteral("OpenAI")), openAIKey);
    EXPECT_EQ(store.value(QStringLiteral("OpenAI")), openAIKey);
    EXPECT_FALSE(fileText().contains("key ="));
    EXPECT_TRUE(fileText().contains("url = https://proxy.example/5eed1234/00c0ffee"));

    // An empty key means removal. The value has to be gone altogether: an old key still in the
    // file could otherwise come back into use here.
    runTask(store.store(QStringLiteral("OpenAI"), QString()));
    EXPECT_FALSE(backend->secrets.contains(QStringLiteral("OpenAI")));
    EXPECT_FALSE(store.value(QStringLiteral("OpenAI")));
}

TEST_F(SecretStoreTest, WithoutASecretServiceKeysGoToTheOwnerOnlyFile)
{
    LogCapture log;
    // The comment line and the url are there to be kept: the writer has to edit the file in place
    // and not write it anew from the keys it knows.
    writeFile("# mine\n[Groq]\nurl = https://proxy.example/5eed1234/0000beef\n");
    auto backend = std::make_shared<test::FakeSecretBackend>(false);
    SecretStore store(backend, file());
    runTask(store.load({QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    EXPECT_EQ(store.road(), SecretStore::Road::File);
    EXPECT_EQ(backend->calls, 1); // one failed attempt is enough

    // Groq already has a section, which gets a key next to its url; OpenAI has none, so its
    // section has to be added.
    runTask(store.store(QStringLiteral("Groq"), openAIKey));
    runTask(store.store(QStringLiteral("OpenAI"), QStringLiteral("second-key-12345")));

    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any one of the six bits left in the mode would give someone besides the owner access, so the
    // masked value has to be zero.
    EXPECT_FALSE(QFile::permissions(file()) & others);
    // Sections come back under lower-case names: "Groq" is written, "groq" is looked up.
    const OwnerOnlyIniFile::Sections sections = OwnerOnlyIniFile(file()).read();
    EXPECT_EQ(sections.value(QStringLiteral("groq")).value(QStringLiteral("key")), openAIKey);
    EXPECT_EQ(sections.value(QStringLiteral("groq")).value(QStringLiteral("url")),
              QStringLiteral("https://proxy.example/5eed1234/0000beef"));
    EXPECT_EQ(sections.value(QStringLiteral("openai")).value(QStringLiteral("key")),
              QStringLiteral("second-key-12345"));
    EXPECT_TRUE(fileText().startsWith("# mine\n"));
    // A new store reads them back from the file.
    SecretStore again(backend, file());
    runTask(again.load({QStringLiteral("Groq")}));
    EXPECT_EQ(again.value(QStringLiteral("Groq")), openAIKey);
    EXPECT_FALSE(log.contains(openAIKey));
}

// Said once in the log, in plain words, and not again at the next starts;
// a secret service that answers in between makes a later fallback new again.
TEST_F(SecretStoreTest, TheFallbackToTheFileIsSaidOnce)
{
    LogCapture log;
    // The log is never emptied, so this is a running total: 1 after the first start, still 1 after
    // the third, 2 at the end.
    const auto fallbackLines = [&] { return log.lines().filter(QStringLiteral("No desktop secret service")).size(); };
    // Each start has a new store and a new backend over the same file, so what was already said
    // has to be remembered outside the store object.
    const auto start = [&](bool serviceRuns) {
        SecretStore store(std::make_shared<test::FakeSecretBackend>(serviceRuns), file());
        runTask(store.load({QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    };
    start(false);
    // Has to end the test on failure, as constFirst below needs a list that is not empty.
    ASSERT_EQ(fallbackLines(), 1);
    const QString line = log.lines().filter(QStringLiteral("No desktop secret service")).constFirst();
    EXPECT_TRUE(line.contains(file()));
    // The bound lets Latin letters through but not emoji: those beyond U+FFFF are stored as
    // surrogates from 0xD800 up, which fail as well. Typographic marks such as U+2026 fail too.
    EXPECT_TRUE(std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x2000; }))
        << "no emoji: " << line.toStdString();
    start(false);
    start(false);
    EXPECT_EQ(fallbackLines(), 1) << "later starts say nothing";
    start(true);
    start(false);
    EXPECT_EQ(fallbackLines(), 2) << "after the service ran, a fallback is said again";
}

TEST_F(SecretStoreTest, TheFileIsOwnerOnlyFromItsFirstByte)
{
    // Under this umask a plain writer would leave a file with mode 0644 and a folder with 0755, so
    // 0600 and 0700 can only come from the code under test.
    const ScopedUmask usual(022);
    const QString folder = QFileInfo(file()).path();
    // The first round creates the file and the second changes an existing one; both ways have to
    // end with the same modes.
    for (const QString &key : {openAIKey, QStringLiteral("second-key-12345")}) {
        OwnerOnlyIniFile(file()).setValue(QStringLiteral("Groq"), QStringLiteral("key"), key);
        EXPECT_EQ(modeOf(file()), 0600);
        // Whatever a writer makes beside the file (its new copy) is out of
        // everyone else's reach.
        EXPECT_EQ(modeOf(folder), 0700);
    }
    EXPECT_EQ(OwnerOnlyIniFile(file()).read().value(QStringLiteral("groq")).value(QStringLiteral("key")),
              QStringLiteral("second-key-12345"));
}

TEST(OwnerOnlyIniFileTest, OnAFullDiskTheSettingsStayAsTheyWereAndTheFailureSaysWhy)
{
    const FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    const QString file = disk.path() + "/quorvel/providers.conf";
    const OwnerOnlyIniFile settings(file);
    // Saved while there is still room, so that the failed change below has earlier settings it
    // could damage.
    settings.setValue(QStringLiteral("Groq"), QStringLiteral("key"), openAIKey);
    settings.setValue(QStringLiteral("Groq"), QStringLiteral("url"), QStringLiteral("https://proxy.example/v1"));
    const QByteArray before = bytesOf(file);
    disk.fill();

    try {
        settings.setValue(QStringLiteral("OpenAI"), QStringLiteral("url"), QStringLiteral("http://127.0.0.1:8080"));
        ADD_FAILURE() << "the settings were reported saved on a full disk";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains("providers.conf")) << error.description().toStdString();
        // Compares with the system's own text for the error, so the check does not depend on how a
        // platform words it.
        EXPECT_TRUE(error.description().contains(qt_error_string(ENOSPC))) << error.description().toStdString();
    }
    EXPECT_EQ(bytesOf(file), before);
    // A new copy begun before the disk ran out must not stay behind: the settings file is the only
    // name in the folder.
    EXPECT_EQ(namesIn(disk.path() + "/quorvel"), QStringList{"providers.conf"});
    EXPECT_EQ(modeOf(file), 0600);
}

// The user's own link at the settings file's place: the keys are read
// through it, a change is written through it, and the link stays.
TEST(OwnerOnlyIniFileTest, TheUsersOwnLinkIsReadAndWrittenThroughAndKept)
{
    const ScopedUmask usual(022);
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("quorvel/providers.conf"));
    const QString target =
        plantLinkToReadableFile(file, "[OpenAI]\nkey = " + openAIKey.toUtf8() + "\nurl = https://api.example.org\n");
    const OwnerOnlyIniFile settings(file);
    EXPECT_EQ(settings.read().value("openai").value("key"), openAIKey);
    // With an empty environment and no store, the key of this endpoint can only have come from the
    // file behind the link.
    EXPECT_NO_THROW(ProviderSettings::read(file, {}, nullptr).endpoint(ProviderId::OpenAI));

    settings.setValue(QStringLiteral("Groq"), QStringLiteral("key"), openAIKey);
    // A writer that renamed its new copy over this path would turn the link into a plain file and
    // leave the target with the old text.
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), target) << "the link is kept";
    EXPECT_EQ(modeOf(target), 0600);
    EXPECT_EQ(OwnerOnlyIniFile(target).read().value("groq").value("key"), openAIKey);
    // The change to one section must not cost the other: the key from before is still read through
    // the link.
    EXPECT_EQ(settings.read().value("openai").value("key"), openAIKey);
}

// A link to anything but a file of the user's: nothing is read through it,
// and a change fails naming it instead of replacing it.
TEST(OwnerOnlyIniFileTest, ALinkToAnythingElseIsNeitherReadNorReplaced)
{
    const QTemporaryDir folder;
    for (const ForeignTarget kind : everyForeignTarget) {
        SCOPED_TRACE(nameOf(kind));
        // Each kind gets its own folder, so a link left by one round is not in the way of the
        // next.
        const QString file = folder.filePath(QStringLiteral("quorvel-%1/providers.conf").arg(int(kind)));
        const QString target = plantLinkTo(kind, file);
        if (target.isEmpty())
            continue; // another user's file needs root
        const OwnerOnlyIniFile settings(file);
        // Reading through such a link gives no sections and does not throw; only the change below
        // reports the link, by its path.
        EXPECT_TRUE(settings.read().isEmpty());
        try {
            settings.setValue(QStringLiteral("Groq"), QStringLiteral("key"), openAIKey);
            ADD_FAILURE() << "written";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.description().contains(file)) << error.description().toStdString();
        }
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
        // The target may be something other than a regular file, so its bytes are read only after
        // isFile. Where it is one, the key must not have got into it.
        EXPECT_FALSE(QFileInfo(target).isFile() && bytesOf(target).contains(openAIKey.toUtf8()));
    }
}

TEST_F(SecretStoreTest, AServiceThatNeverAnsweredCountsAsNotThere)
{
    auto backend = std::make_shared<test::FakeSecretBackend>(false);
    backend->failureCode = 107; // "Unknown error"
    SecretStore store(backend, file());
    // A failure with this other code has to lead to the same road as a missing service: one call
    // for the two names, then the file, which also takes the key stored afterwards.
    runTask(store.load({QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    EXPECT_EQ(store.road(), SecretStore::Road::File);
    EXPECT_EQ(backend->calls, 1);

    runTask(store.store(QStringLiteral("Groq"), openAIKey));
    EXPECT_EQ(OwnerOnlyIniFile(file()).read().value(QStringLiteral("groq")).value(QStringLiteral("key")), openAIKey);
}

TEST_F(SecretStoreTest, TheEnvironmentWinsOverTheStoreWhichWinsOverTheFile)
{
    // These keys lack the parts divided by "|", so no endpoint can be made from them. An endpoint
    // that works therefore shows that its key came from the store.
    writeFile("[OpenAI]\nkey = file-key-000000000000\nurl = http://127.0.0.1:1/5eed1234/00c0ffee\n"
              "[Groq]\nkey = file-key-111111111111\nurl = http://127.0.0.1:1/5eed1234/0000beef\n");
    auto backend = std::make_shared<test::FakeSecretBackend>(true);
    backend->secrets.insert(QStringLiteral("OpenAI"), QStringLiteral("v2|00000000|storestorestore1"));
    backend->secrets.insert(QStringLiteral("Groq"), QStringLiteral("v2|00000000|storestorestore2"));
    SecretStore store(backend, file());
    runTask(store.load({QStringLiteral("OpenAI"), QStringLiteral("Groq")}));
    QProcessEnvironment environment;

    // Malformed as well, so that its use shows as an error although the store holds a good key for
    // Groq.
    environment.insert(QStringLiteral("QUORVEL_GROQ_KEY"), QStringLiteral("not a key"));

    // Only well-formed keys make an endpoint: the file's are not, the store's are.
    const ProviderSettings fileOnly = ProviderSettings::read(file(), environment);
    // Read without the store, so the file's malformed key is the one used. The same call with the
    // store succeeds two lines below.
    EXPECT_THROW(fileOnly.endpoint(ProviderId::OpenAI), AppError);
    const ProviderSettings settings = ProviderSettings::read(file(), environment, &store);
    EXPECT_NO_THROW(settings.endpoint(ProviderId::OpenAI));
    // The variable wins even though its value is no key: there is no falling back to the store's
    // good one. Once it is removed the store's key is used, so the variable alone caused the
    // error.
    EXPECT_THROW(settings.endpoint(ProviderId::Groq), AppError);
    environment.remove(QStringLiteral("QUORVEL_GROQ_KEY"));
    EXPECT_NO_THROW(ProviderSettings::read(file(), environment, &store).endpoint(ProviderId::Groq));
}

TEST(SecretStoreMasking, OnlyTheLastFourCharactersOfALongKeyAreShown)
{
    // The 28 characters become four dots and "mnop"; the number of dots is fixed and does not tell
    // the key's length. Of the 8 characters of "short123" none are shown, as four would give away
    // half, and an empty key looks the same.
    EXPECT_EQ(SecretStore::masked(openAIKey), QStringLiteral("••••mnop"));
    EXPECT_EQ(SecretStore::masked(QStringLiteral("short123")), QStringLiteral("••••"));
    EXPECT_EQ(SecretStore::masked(QString()), QStringLiteral("••••"));
}

} // namespace
