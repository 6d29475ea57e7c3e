/*
 * Checks the model behind the settings tab without a view, by changing a value through it and then
 * reading the services, the preferences or the secret store, or the other way round. The on-device
 * switch and the engine state take effect at once, while a key is stored through the event loop,
 * so that test waits for servicesChanged before it looks. Each test has its own secret store over
 * a fake backend, with its file in a temporary folder, so no real key storage is touched.
 */
#include "app/shell/AppServices.h"
#include "fakes/FakeSecretBackend.h"
#include "support/WithServices.h"

#include "app/settings/ModelSettingsModel.h"

#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/secrets/SecretStore.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "transcription/ModelSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariantMap>

namespace quorvel {
namespace {

// Made to be recognised: the mask may show the final 1234, while "groqgroq" from the middle must
// not turn up anywhere.
const QString groqKey = QStringLiteral("v2|0a1b2c3d|groqgroqgroq1234");

class ModelSettingsModelTest : public test::WithServices<AppServices>
{
protected:
    // Finds a service by name, so that checks do not depend on its place in the list. An unknown
    // name gives an empty map.
    QVariantMap service(const ModelSettingsModel &model, const QString &name) const
    {
        for (const QVariant &entry : model.services()) {
            if (entry.toMap().value(QStringLiteral("name")) == name)
                return entry.toMap();
        }
        return {};
    }

    // The order of these members matters: the store is built from the folder and the backend, and
    // is destroyed before the folder is removed.
    QTemporaryDir folder;
    std::shared_ptr<test::FakeSecretBackend> backend = std::make_shared<test::FakeSecretBackend>(false);
    SecretStore secrets{backend, folder.filePath(QStringLiteral("providers.conf"))};
};

TEST_F(ModelSettingsModelTest, TheOnDeviceSwitchIsTheStoredPreference)
{
    ModelSettingsModel model(secrets, services().modelSettings(), services().modelCoordinator());
    QSignalSpy changed(&model, &ModelSettingsModel::defaultLocalModelChanged);

    EXPECT_TRUE(model.defaultLocalModel()) << "a fresh install transcribes on this computer";
    model.setDefaultLocalModel(false);

    EXPECT_FALSE(services().modelSettings().defaultLocalModel());
    EXPECT_EQ(environment().preferences().boolValue(QStringLiteral("defaultLocalModel")), false);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ModelSettingsModelTest, TheModelStateFollowsTheEngine)
{
    ModelSettingsModel model(secrets, services().modelSettings(), services().modelCoordinator());
    QSignalSpy changed(&model, &ModelSettingsModel::modelChanged);
    // Each state set must raise modelChanged once, hence the count of 2 after the loop, and
    // neither state offers to load the model.
    struct Case
    {
        ModelSettings::ModelState state;
        const char *text;
        bool canLoad;
    } cases[] = {
        {ModelSettings::ModelState::Loading, "Loading…", false},
        {ModelSettings::ModelState::Loaded, "Ready", false},
    };
    for (const Case &c : cases) {
        services().modelSettings().setModelState(c.state);
        EXPECT_EQ(model.modelStateText(), QString::fromUtf8(c.text));
        EXPECT_EQ(model.canLoadModel(), c.canLoad);
    }
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.modelName(), services().modelSettings().selectedModel());
}

TEST_F(ModelSettingsModelTest, AKeyIsKeptAndOnlyShownMasked)
{
    test::runTask(secrets.load({QStringLiteral("Groq")}));
    ModelSettingsModel model(secrets, services().modelSettings(), services().modelCoordinator());
    QSignalSpy changed(&model, &ModelSettingsModel::servicesChanged);

    // Index 4 is Groq. The spaces around the key, as pasting may leave them, must be gone from the
    // stored value.
    model.setKey(4, QStringLiteral("  ") + groqKey + QStringLiteral(" "));
    ASSERT_TRUE(test::processEventsUntil([&] { return changed.count() > 0; }));

    EXPECT_EQ(secrets.value(QStringLiteral("Groq")), groqKey);
    const QVariantMap groq = service(model, QStringLiteral("Groq"));
    EXPECT_TRUE(groq.value(QStringLiteral("hasKey")).toBool());
    EXPECT_EQ(groq.value(QStringLiteral("maskedKey")).toString(), QStringLiteral("••••1234"));
    // Goes through all values of all services, not just maskedKey, so the key cannot slip out
    // through another field.
    for (const QVariant &entry : model.services()) {
        for (const QVariant &value : entry.toMap())
            EXPECT_FALSE(value.toString().contains(QStringLiteral("groqgroq")));
    }
    EXPECT_TRUE(model.keyStorageText().contains(secrets.file()));
    EXPECT_FALSE(service(model, QStringLiteral("OpenAI")).value(QStringLiteral("hasKey")).toBool());
}

TEST_F(ModelSettingsModelTest, AServiceAddressIsKeptInTheSettingsFileAndBadIndexesDoNothing)
{
    ModelSettingsModel model(secrets, services().modelSettings(), services().modelCoordinator());
    // Index 0 is OpenAI and its address is trimmed as a key is; 7 and -1 lie outside the list on
    // either side.
    model.setServiceUrl(0, QStringLiteral(" https://proxy.example/5eed1234/00c0ffee "));
    model.setServiceUrl(7, QStringLiteral("https://elsewhere.example"));
    model.setKey(-1, groqKey);

    EXPECT_EQ(service(model, QStringLiteral("OpenAI")).value(QStringLiteral("serviceUrl")).toString(),
              QStringLiteral("https://proxy.example/5eed1234/00c0ffee"));
    EXPECT_TRUE(model.keyError().isEmpty());
    // An address is no secret, so it bypasses the secret backend, and the key with the bad index
    // must not reach it either.
    EXPECT_EQ(backend->calls, 0);
}

} // namespace
} // namespace quorvel
