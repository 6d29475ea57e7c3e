/*
 * Checks the speech model's settings, the coordinator that loads the model and answers whether it
 * is ready, and the metadata stored with a model cache. The settings tests use a temporary folder
 * with empty model files, while the coordinator tests load the installed model. Settings read the
 * preferences when they are made, so a test stores preferences before it first asks for the
 * services, or restarts them afterwards. The coordinator reports its progress through the
 * settings' state and publishes readiness through the event loop.
 */
#include "models/TranscriptionSettings.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/LogCapture.h"
#include "support/RunTask.h"
#include "support/WithServices.h"
#include "transcription/ModelCacheMetadata.h"
#include "transcription/ModelCoordinator.h"
#include "transcription/ModelSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using State = ModelSettings::ModelState;

QString installedModelsFolder()
{
    const QString configured = qEnvironmentVariable("QUORVEL_MODELS_DIR");
    // An empty variable counts as not set and gives the folder fixed at build time.
    return configured.isEmpty() ? QStringLiteral(REPOSITORY_MODELS_DIR) : configured;
}

// Points the models folder (QUORVEL_MODELS_DIR) somewhere else for one test.
class ModelsFolderOverride
{
public:
    // The old value is read in the initializer, before the body overwrites the variable.
    explicit ModelsFolderOverride(const QString &folder)
        : m_previous(qgetenv("QUORVEL_MODELS_DIR"))
    {
        qputenv("QUORVEL_MODELS_DIR", QFile::encodeName(folder));
    }
    // A variable that was not set before comes back empty, which installedModelsFolder() treats
    // the same way.
    ~ModelsFolderOverride() { qputenv("QUORVEL_MODELS_DIR", m_previous); }

private:
    QByteArray m_previous;
};

// Counts the emissions of one signal.
template<typename Signal>
int *countEmissions(const ModelSettings &settings, Signal signal)
{
    // The counter belongs to the settings object and is deleted with it, so the pointer must not
    // be read after restart().
    auto *count = new int(0);
    QObject::connect(&settings, signal, [count] { ++*count; });
    QObject::connect(&settings, &QObject::destroyed, [count] { delete count; });
    return count;
}

// The speech model's services as the application builds them.
struct SpeechModelServices
{
    // Declared first because the coordinator is built on it, and so destroyed after the
    // coordinator.
    ModelSettings settings;
    ModelCoordinator coordinator{settings};
};

class ModelSettingsTest : public WithServices<SpeechModelServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Two models present: the larger one is the recommended default.
        for (const char *name : {"openai_whisper-tiny.en", "openai_whisper-base"}) {
            QDir(m_models.path()).mkpath(QLatin1String(name));
            // Opening for writing creates an empty file. That is enough for the folder to be found
            // as a model, but these models cannot be loaded.
            QFile(m_models.filePath(QLatin1String(name) + QStringLiteral("/model.qwt"))).open(QIODevice::WriteOnly);
        }
    }

    // The next start of the application: the services are made anew.
    ModelSettings &restart()
    {
        // Destroys the current services, so references and counters taken from them before are no
        // longer valid.
        endServices();
        return services().settings;
    }

    // Must stand before m_folder, which takes its path from it when it is made.
    QTemporaryDir m_models;
    ModelsFolderOverride m_folder{m_models.path()};
};

class ModelCoordinatorTest : public WithServices<SpeechModelServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        // Stops the test here with a hint how to install the model, rather than letting each load
        // fail later.
        ASSERT_TRUE(SpeechEngine::availableModels(installedModelsFolder()).contains(SpeechEngine::defaultModelName))
            << "The speech model is not installed in " << qPrintable(installedModelsFolder())
            << ": run scripts/setup-model.sh (scripts/run-tests.sh does).";
    }

    // Sets the variable to the folder already in use, so that the code under test and
    // installedModelsFolder() agree even where only the build-time default applied.
    ModelsFolderOverride m_folder{installedModelsFolder()};
};

} // namespace

TEST_F(ModelSettingsTest, WithoutPreferencesUsesTheDefaults)
{
    const ModelSettings &settings = services().settings;
    EXPECT_TRUE(settings.defaultLocalModel());
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_EQ(settings.encoderComputeUnits(), ModelSettings::ComputeUnits::CpuOnly);
    EXPECT_EQ(settings.decoderComputeUnits(), ModelSettings::ComputeUnits::CpuOnly);
    EXPECT_EQ(settings.modelState(), State::Unloaded);
    // Empty although two models lie in the folder: the selection comes from the folder itself,
    // while this list is filled when a model is loaded.
    EXPECT_TRUE(settings.localModels().isEmpty());
    EXPECT_TRUE(settings.localModelPath().isEmpty());
    EXPECT_TRUE(settings.recommendedModels().isEmpty());
}

TEST_F(ModelSettingsTest, ReadsStoredPreferencesOnce)
{
    Preferences &preferences = environment().preferences();
    preferences.setValue(QStringLiteral("defaultLocalModel"), false);
    preferences.setValue(QStringLiteral("selectedModel"), QStringLiteral("openai_whisper-tiny.en"));
    // The number 2 reads as All. The decoder's value is not stored, so it keeps its default.
    preferences.setValue(QStringLiteral("encoderComputeUnits"), 2);
    const ModelSettings &settings = services().settings;
    EXPECT_FALSE(settings.defaultLocalModel());
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("openai_whisper-tiny.en"));
    EXPECT_EQ(settings.encoderComputeUnits(), ModelSettings::ComputeUnits::All);
    EXPECT_EQ(settings.decoderComputeUnits(), ModelSettings::ComputeUnits::CpuOnly);

    preferences.setValue(QStringLiteral("encoderComputeUnits"), 3);
    EXPECT_EQ(settings.encoderComputeUnits(), ModelSettings::ComputeUnits::All); // read at creation only
}

TEST_F(ModelSettingsTest, OnlyDefaultLocalModelSurvivesARestart)
{
    ModelSettings &settings = services().settings;
    const int *changes = countEmissions(settings, &ModelSettings::defaultLocalModelChanged);
    // The second call sets the value already held and must not notify, hence one change in all.
    settings.setDefaultLocalModel(false);
    settings.setDefaultLocalModel(false);
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(environment().preferences().boolValue(QStringLiteral("defaultLocalModel")), false);
    settings.setSelectedModel(QStringLiteral("openai_whisper-tiny.en"));
    settings.setModelState(State::Loaded);

    // From here on `settings` and `changes` point to destroyed objects; only `next` may be used.
    const ModelSettings &next = restart();
    EXPECT_FALSE(next.defaultLocalModel());
    EXPECT_EQ(next.selectedModel(), QStringLiteral("openai_whisper-base"));
    EXPECT_EQ(next.modelState(), State::Unloaded);
    // Back at the default model because the choice was never written, not because it was written
    // and ignored.
    EXPECT_FALSE(environment().preferences().contains(QStringLiteral("selectedModel")));
}

// The switch shows where runs go, and audio leaves this computer only once
// the user chose a service: a switch never set is on, whatever keys are
// set; a cloud model chosen before the switch was ever set keeps meaning
// the cloud, and a switch the user set stays as set.
TEST_F(ModelSettingsTest, TheSwitchIsOnUntilTheUserChoosesACloudService)
{
    const QString cloudChoice = QString::fromLatin1(TranscriptionSettings::preferenceKey);
    struct Case
    {
        const char *name;
        // No value means that the key is absent, which is different from a stored false: only an
        // absent switch is decided by the cloud choice.
        std::optional<bool> storedSwitch;
        const char *storedCloudChoice;
        bool shown;
    } cases[] = {
        {"fresh install", std::nullopt, nullptr, true},
        {"a cloud model chosen, the switch never set", std::nullopt, "Groq Whisper V3 Large", false},
        {"the switch turned off", false, nullptr, false},
        {"the switch turned on after a cloud choice", true, "OpenAI", true},
    };
    for (const Case &c : cases) {
        Preferences &preferences = environment().preferences();
        // The preferences outlive the restarts, so both keys are cleared or a case would inherit
        // those of the one before.
        preferences.remove(QStringLiteral("defaultLocalModel"));
        preferences.remove(cloudChoice);
        if (c.storedSwitch)
            preferences.setValue(QStringLiteral("defaultLocalModel"), *c.storedSwitch);
        if (c.storedCloudChoice)
            preferences.setValue(cloudChoice, QString::fromLatin1(c.storedCloudChoice));
        // The restart makes the settings read what was just stored.
        EXPECT_EQ(restart().defaultLocalModel(), c.shown) << c.name;
    }
}

TEST_F(ModelSettingsTest, SettersNotifyOnlyOnChange)
{
    ModelSettings &settings = services().settings;
    const int *states = countEmissions(settings, &ModelSettings::modelStateChanged);
    const int *models = countEmissions(settings, &ModelSettings::localModelsChanged);
    settings.setModelState(State::Loading);
    settings.setModelState(State::Loading);
    // The two lists are separate objects with equal contents, so the change is judged by value.
    settings.setLocalModels({QStringLiteral("a")});
    settings.setLocalModels({QStringLiteral("a")});
    EXPECT_EQ(*states, 1);
    EXPECT_EQ(*models, 1);
}

TEST_F(ModelCoordinatorTest, LoadingMovesThroughLoadingToLoadedAndMakesTheEngineReady)
{
    ModelSettings &settings = services().settings;
    ModelCoordinator &coordinator = services().coordinator;
    std::vector<State> states;
    // Notes the state at each change, so a skipped or additional step shows in the sequence and
    // not just the final state.
    QObject::connect(&settings, &ModelSettings::modelStateChanged, [&] { states.push_back(settings.modelState()); });
    LogCapture log;

    runTask(coordinator.loadModel());

    EXPECT_EQ(states, (std::vector<State>{State::Loading, State::Loaded}));
    // Asserted because the next line goes through the pointer.
    ASSERT_TRUE(coordinator.speechEngine());
    EXPECT_EQ(coordinator.speechEngine()->modelName(), SpeechEngine::defaultModelName);
    EXPECT_TRUE(settings.localModels().contains(SpeechEngine::defaultModelName));
    // The path is compared in its cleaned form, so the configured folder may hold a trailing slash
    // or "..".
    EXPECT_EQ(settings.localModelPath(),
              QDir::cleanPath(installedModelsFolder()) + QStringLiteral("/openai_whisper-tiny.en"));
    // The manual clock did not move: loading took no application time.
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Speech model openai_whisper-tiny.en loaded in 0.00 s")))
        << qPrintable(log.lines().join(QLatin1Char('\n')));
    EXPECT_TRUE(coordinator.checkModelReady());
}

TEST_F(ModelCoordinatorTest, AFailedLoadLeavesTheModelUnloaded)
{
    ModelSettings &settings = services().settings;
    settings.setSelectedModel(QStringLiteral("openai_whisper-large-v3"));
    // The error has to reach the caller, and the state must go back to Unloaded instead of staying
    // at Loading.
    EXPECT_THROW(runTask(services().coordinator.loadModel()), AppError);
    EXPECT_EQ(settings.modelState(), State::Unloaded);
    EXPECT_FALSE(services().coordinator.hasSpeechEngine());
    EXPECT_FALSE(services().coordinator.checkModelReady());
}

// One combination of the three conditions for readiness, with the answer expected for it.
struct ReadinessCase
{
    const char *name;
    bool modelsListed;
    State state;
    bool engine;
    bool ready;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// ReadinessCase.
void PrintTo(const ReadinessCase &c, std::ostream *out)
{
    *out << c.name;
}

// The base is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second fixture base.
class ModelReadinessTest : public ModelCoordinatorTest, public ::testing::WithParamInterface<ReadinessCase>
{
};

TEST_P(ModelReadinessTest, AnswersAtOnceAndPublishesAfterwards)
{
    const ReadinessCase &c = GetParam();
    ModelSettings &settings = services().settings;
    ModelCoordinator &coordinator = services().coordinator;
    // Loaded directly and not through the coordinator, so that the state, the list and the engine
    // can be set independently of each other.
    const auto engine = SpeechEngine::load(installedModelsFolder(), SpeechEngine::defaultModelName);
    const auto configure = [&](bool modelsListed, State state, bool withEngine) {
        settings.setLocalModels(modelsListed ? QStringList{SpeechEngine::defaultModelName} : QStringList{});
        settings.setModelState(state);
        coordinator.setSpeechEngine(withEngine ? engine : nullptr);
    };
    if (!c.ready) { // publish "ready" first, so that every case changes the published answer
        configure(true, State::Loaded, true);
        coordinator.checkModelReady();
        // The answer is published by an event, so events must run before the published value can
        // be relied on.
        ASSERT_TRUE(processEventsUntil([&] { return coordinator.modelLoadCompleted(); }));
    }
    configure(c.modelsListed, c.state, c.engine);

    // Starts as the wrong answer, so the check below fails if the thread does not set it.
    bool answer = !c.ready;
    // Asked from another thread while this one blocks in join(). If the answer needed this
    // thread's event loop, the test would hang here.
    std::thread([&] { answer = coordinator.checkModelReady(); }).join();
    EXPECT_EQ(answer, c.ready);
    // This thread has processed no events since the question, so the published value is still the
    // opposite of the answer.
    EXPECT_EQ(coordinator.modelLoadCompleted(), !c.ready); // not yet assigned
    // Once events run, the published value follows the answer.
    EXPECT_TRUE(processEventsUntil([&] { return coordinator.modelLoadCompleted() == c.ready; }));
}

// Each case that is not ready breaks exactly one of the three conditions, so each is shown to
// matter by itself. The names become part of the test names, which allow no spaces.
INSTANTIATE_TEST_SUITE_P(Readiness, ModelReadinessTest,
                         ::testing::Values(ReadinessCase{"Ready", true, State::Loaded, true, true},
                                           ReadinessCase{"NoLocalModel", false, State::Loaded, true, false},
                                           ReadinessCase{"StillLoading", true, State::Loading, true, false},
                                           ReadinessCase{"NoEngine", true, State::Loaded, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ModelCacheMetadata, RoundTripsAndAlwaysCarriesVersionOne)
{
    ModelCacheMetadata metadata;
    metadata.modelVersion = QStringLiteral("openai_whisper-tiny.en");
    metadata.computeUnits = {2, 0};
    // The 250 milliseconds are there on purpose: the comparison after decoding fails if the stored
    // date drops them.
    metadata.creationDate = QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::UTC);
    metadata.cacheSize = 231348196;
    metadata.modelFiles = {QStringLiteral("model.qwt")};

    QJsonObject encoded = metadata.encode();
    EXPECT_EQ(encoded.value(QStringLiteral("cacheVersion")).toInt(), 1);
    EXPECT_EQ(encoded.value(QStringLiteral("computeUnits")).toObject().value(QStringLiteral("encoder")).toInt(), 2);
    EXPECT_EQ(ModelCacheMetadata::decode(encoded), metadata);

    // A different stored version is neither refused nor kept: decoding gives 1, and encoding
    // writes 1 again.
    encoded.insert(QStringLiteral("cacheVersion"), 2);
    const ModelCacheMetadata decoded = ModelCacheMetadata::decode(encoded);
    EXPECT_EQ(decoded.cacheVersion, 1);
    EXPECT_EQ(decoded.encode().value(QStringLiteral("cacheVersion")).toInt(), 1);
}

TEST(ModelCacheMetadata, DecodingNamesTheBadKey)
{
    ModelCacheMetadata metadata;
    // A default QDateTime is invalid, so a real date is set to start from a complete record.
    metadata.creationDate = QDateTime::currentDateTimeUtc();
    const QJsonObject good = metadata.encode();
    for (const char *key : {"modelVersion", "computeUnits", "creationDate", "cacheSize", "modelFiles"}) {
        QJsonObject bad = good;
        // Replaces one value with an array of one string, the wrong type for the other keys. For
        // modelFiles that would be a valid list, so there the array holds a number instead.
        bad.insert(QLatin1String(key), QJsonArray{QStringLiteral("wrong")});
        if (QLatin1String(key) == QLatin1String("modelFiles"))
            bad.insert(QLatin1String(key), QJsonArray{1});
        try {
            ModelCacheMetadata::decode(bad);
            // Notes the failure without ending the loop, so the remaining keys are still tried.
            ADD_FAILURE() << key << " was accepted";
        } catch (const AppError &error) {
            // The description must name the key, so that the reader of the error learns which
            // entry is bad.
            EXPECT_TRUE(error.description().contains(QLatin1String(key))) << qPrintable(error.description());
        }
    }
}
