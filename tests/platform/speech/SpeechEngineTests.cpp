// The engine with the real model: recognition quality on synthetic speech,
// windows and progress on a long recording, silence, bad input, cancellation.
// These need the model that scripts/setup-model.sh installs; without it
// they fail and say so.

#include "SpokenAudio.h"

#include "platform/speech/MelSpectrogram.h"
#include "platform/speech/SpeechEngine.h"
#include "platform/speech/Tokenizer.h"
#include "platform/speech/WhisperDecoder.h"
#include "platform/speech/WhisperEncoder.h"
#include "platform/speech/WhisperModelFile.h"
#include "platform/speech/WhisperWeights.h"
#include "platform/speech/WindowDecoder.h"
#include "platform/speech/WorkerTeam.h"
#include "platform/system/AppError.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A non-empty QUORVEL_MODELS_DIR wins over the folder built into the test program.
// qEnvironmentVariable gives a null string for an unset variable, so unset and set-but-empty both
// fall back to REPOSITORY_MODELS_DIR, which must be a string literal for QStringLiteral to accept
// it.
QString modelsFolder()
{
    const QString configured = qEnvironmentVariable("QUORVEL_MODELS_DIR");
    return configured.isEmpty() ? QStringLiteral(REPOSITORY_MODELS_DIR) : configured;
}

// Gives each test a loaded engine and a temporary folder of its own. GoogleTest builds a new
// fixture for every test, so tests can reuse names such as s.wav without meeting each other's
// files, and a thread count set by one test does not stay on the fixture's engine pointer of the
// next.
class SpeechEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // dereference the null m_engine when the model is absent.
        ASSERT_TRUE(SpeechEngine::availableModels(modelsFolder()).contains(SpeechEngine::defaultModelName))
            << "The speech model is not installed in " << qPrintable(modelsFolder())
            << ": run scripts/setup-model.sh (scripts/run-tests.sh does).";
        m_engine = SpeechEngine::load(modelsFolder(), SpeechEngine::defaultModelName);
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // All fifteen sentences in all three voices with pauses: about three and a half minutes.
    QString longRecording()
    {
        // The joined order is voice by voice, with the full sentence list inside each voice. Tests
        // rely on it: the reference transcript is the list repeated three times, and the recording
        // ends with the last sentence of the list. The checks are EXPECT because ASSERT can only
        // be used in a function returning void.
        QStringList parts;
        for (const QString &voice : spoken::voices()) {
            parts.append(path(voice + QStringLiteral(".wav")));
            EXPECT_TRUE(spoken::speak(voice, spoken::sentences(), 1.5, parts.back()));
        }
        const QString joined = path(QStringLiteral("long.wav"));
        EXPECT_TRUE(spoken::concatenate(parts, joined));
        return joined;
    }

    // Removed with everything in it when the fixture is destroyed, so paths made by path() are
    // good only within one test.
    QTemporaryDir m_folder;
    std::shared_ptr<SpeechEngine> m_engine;
};

} // namespace

// Runs the whole chain from file to samples to windows to merged text. The limit of 0.20 allows
// one word error for every five reference words, taken over all three voices together, so a weak
// voice can be offset by a better one. The rate is also recorded as a test property, which keeps
// it visible while the test passes.
TEST_F(SpeechEngineTest, TranscribesSpokenSentencesInThreeVoices)
{
    const auto samples = SpeechEngine::loadAudioSamples(longRecording());
    const QString transcript = SpeechEngine::merge(m_engine->transcribe(samples)).text;
    const QString expected = spoken::sentences().join(QLatin1Char(' '));
    const QString reference = QStringList{expected, expected, expected}.join(QLatin1Char(' '));
    const double errorRate = spoken::wordErrorRate(reference, transcript);
    RecordProperty("word_error_rate", QString::number(errorRate, 'f', 3).toStdString());
    EXPECT_LE(errorRate, 0.20) << qPrintable(transcript);
}

TEST_F(SpeechEngineTest, LongRecordingIsDecodedWindowByWindowWithProgress)
{
    const auto samples = SpeechEngine::loadAudioSamples(longRecording());
    ASSERT_GT(samples.size(), size_t(180 * SpeechEngine::sampleRate));
    // The callback may be called from whichever thread decodes a window, so the map is only
    // touched under this lock until transcribe has returned. After that the test reads it without
    // locking.
    std::mutex mutex;
    std::map<int, std::vector<TranscriptionProgress>> reports;
    const auto results = m_engine->transcribe(samples, {}, [&](const TranscriptionProgress &report) {
        std::lock_guard lock(mutex);
        reports[report.windowId].push_back(report);
        return ProgressAnswer::Continue;
    });

    ASSERT_GE(results.size(), 7u); // 210 s in windows of at most 30 s
    // Together these three checks prove that the window ids have no gaps: a map holds distinct
    // keys, and n distinct integers whose smallest is 0 and largest is n - 1 must be exactly 0 to
    // n - 1. That is what makes it valid to use the id as an index into results below.
    ASSERT_EQ(reports.size(), results.size());
    EXPECT_EQ(reports.begin()->first, 0);
    EXPECT_EQ(reports.rbegin()->first, int(results.size()) - 1);
    // Pairs of reports whose fallbacks differ are left out of the comparison, so the token count
    // may start over there. The loop stops before the last report, and a window with one or two
    // reports has no pair to compare. list.back() is valid because a window enters the map only
    // together with its first report.
    for (const auto &[window, list] : reports) {
        // Within a window each report carries one token more than the one
        // before; only the closing report (the kept beam) may differ.
        for (size_t i = 1; i + 1 < list.size(); ++i)
            if (list[i].fallbacks == list[i - 1].fallbacks) {
                EXPECT_EQ(list[i].tokens.size(), list[i - 1].tokens.size() + 1);
            }
        EXPECT_EQ(list.back().text, results[size_t(window)].text);
    }
    // Windows must come back in time order and must not overlap, though gaps between them are
    // allowed, since pauses need not belong to a window.
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_LE(results[i].end - results[i].start, 30.0);
        if (i > 0) {
            EXPECT_GE(results[i].start, results[i - 1].end);
        }
    }
    // "office" is near the end of the last sentence, so finding it in the last window shows that
    // the tail of the recording was not dropped.
    EXPECT_TRUE(results.back().text.contains(QStringLiteral("office"))) << qPrintable(results.back().text);
}

TEST_F(SpeechEngineTest, SilenceGivesNoText)
{
    writeWav(path(QStringLiteral("silence.wav")), 16000, 1, 16000 * 20, [](qsizetype, int) { return 0.0; });
    const auto samples = SpeechEngine::loadAudioSamples(path(QStringLiteral("silence.wav")));
    // With the default options silence yields no windows at all, not a window with empty text.
    // Merging an empty list must therefore work too and give an empty string; Qt compares null and
    // empty strings as equal.
    EXPECT_TRUE(m_engine->transcribe(samples).empty());
    EXPECT_EQ(SpeechEngine::merge({}).text, QString());

    // Without voice-activity cutting the model itself sees the 20 s of silence.
    DecodingOptions whole;
    whole.chunkingStrategy = DecodingOptions::Chunking::FixedWindows;
    EXPECT_EQ(SpeechEngine::merge(m_engine->transcribe(samples, whole)).text, QString());
}

TEST_F(SpeechEngineTest, MissingOrCorruptAudioIsAClearError)
{
    try {
        // FAIL records the failure and returns from the test; it is not caught by the handler
        // below. Only an AppError is accepted here, so another exception type would fail the test
        // as well.
        SpeechEngine::loadAudioSamples(path(QStringLiteral("missing.wav")));
        FAIL() << "a missing file loaded";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("not found"))) << qPrintable(error.description());
    }
    QFile corrupt(path(QStringLiteral("corrupt.wav")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // The length of 28 is given because the literal contains zero bytes, at which QByteArray would
    // otherwise stop: 4 for RIFF, 4 for the size field, 4 for WAVE and 16 of text. Repeated 50
    // times this makes 1400 bytes that begin like a WAV file but hold no usable chunks.
    corrupt.write(QByteArray("RIFF\x10\x00\x00\x00WAVEnot really audio", 28).repeated(50));
    // Closing flushes the buffered bytes, so the loader sees the full content.
    corrupt.close();
    EXPECT_THROW(SpeechEngine::loadAudioSamples(corrupt.fileName()), AppError);
}

TEST_F(SpeechEngineTest, AFileWithoutSamplesIsAnErrorWhetherLoadedOrStreamed)
{
    writeWav(path(QStringLiteral("empty.wav")), 16000, 1, 0, [](qsizetype, int) { return 0.0; });
    // Both ways of reading must agree on the error for a valid header with zero frames. The
    // message is compared in full, which also fixes that it names the file without its folder.
    const std::function<void()> reads[] = {
        [&] { SpeechEngine::loadAudioSamples(path(QStringLiteral("empty.wav"))); },
        [&] { m_engine->transcribeFile(path(QStringLiteral("empty.wav"))); },
    };
    for (const auto &read : reads) {
        try {
            read();
            // ADD_FAILURE lets the loop go on to the second read, where FAIL would leave the test.
            ADD_FAILURE() << "a file without audio was read";
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("AudioDecoder"));
            EXPECT_EQ(error.description(), QStringLiteral("no audio in empty.wav"));
        }
    }
}

TEST_F(SpeechEngineTest, CancellationMidRunFailsTheTranscription)
{
    ASSERT_TRUE(
        spoken::speak(spoken::voices().first(), spoken::sentences().mid(0, 4), 1.0, path(QStringLiteral("s.wav"))));
    // The flag is shared with the running task. The callback itself always answers Continue, so
    // nothing but this flag can be what stops the run.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    std::atomic_int reports = 0;
    // The atomic increment lets exactly one call see the value 5, even if reports come from
    // several threads. The callback holds references to locals of this test, so the task must be
    // over before the test returns; runTask waits for it and passes its exception on.
    const auto cancelAfterFiveTokens = [&](const TranscriptionProgress &) {
        if (++reports == 5)
            *cancelled = true;
        return ProgressAnswer::Continue;
    };
    auto samples = SpeechEngine::loadAudioSamples(path(QStringLiteral("s.wav")));
    try {
        runTask(m_engine->transcribeAsync(samples, {}, cancelAfterFiveTokens, cancelled));
        FAIL() << "a cancelled transcription finished";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("SpeechEngine"));
    }
    // Stopping need not be immediate: up to six more reports may follow the fifth, which leaves
    // room for steps already under way when the flag was set.
    EXPECT_LT(reports.load(), 12);
}

TEST_F(SpeechEngineTest, AsynchronousCallsGiveTheSynchronousResult)
{
    ASSERT_TRUE(
        spoken::speak(spoken::voices().at(1), spoken::sentences().mid(4, 2), 1.0, path(QStringLiteral("s.wav"))));
    // The samples are compared exactly, as both calls decode the same file. The two short
    // sentences are expected to fit one window, which is why front() can stand for the whole
    // transcript once the size has been asserted.
    const auto samples = runTask(SpeechEngine::loadAudioSamplesAsync(path(QStringLiteral("s.wav"))));
    EXPECT_EQ(samples, SpeechEngine::loadAudioSamples(path(QStringLiteral("s.wav"))));
    const auto results = runTask(m_engine->transcribeAsync(samples));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().text, m_engine->transcribe(samples).front().text);
    EXPECT_LE(spoken::wordErrorRate(spoken::sentences().mid(4, 2).join(QLatin1Char(' ')), results.front().text), 0.2);
}

// Whichever worker adds up which part, and however many share the work,
// the sums come out the same: the same audio reads the same, to the last
// bit of its probability, on every run and on a team of another size.
TEST_F(SpeechEngineTest, TheSameAudioReadsTheSameOnEveryRunAndTeam)
{
    ASSERT_TRUE(
        spoken::speak(spoken::voices().at(1), spoken::sentences().mid(4, 2), 1.0, path(QStringLiteral("s.wav"))));
    const auto samples = SpeechEngine::loadAudioSamples(path(QStringLiteral("s.wav")));
    // The thread count is a setting of the engine, not of one call, so it is set before each
    // transcription and stays in force afterwards.
    const auto readWith = [&](int threads) {
        m_engine->setThreadCount(threads);
        return m_engine->transcribe(samples);
    };
    const auto first = readWith(2);
    ASSERT_EQ(first.size(), 1u);
    // Running with 2 again checks that a repeat gives the same result; running with 3 checks that
    // dividing the work differently does. The probabilities are compared with EXPECT_EQ on
    // purpose, since a tolerance would hide a sum whose order of addition depends on the threads.
    for (int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        const auto again = readWith(threads);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again.front().text, first.front().text);
        EXPECT_EQ(again.front().tokens, first.front().tokens);
        EXPECT_EQ(again.front().averageLogProbability, first.front().averageLogProbability);
        EXPECT_EQ(again.front().noSpeechProbability, first.front().noSpeechProbability);
    }
}

// Each sentence on its own, encoded once and decoded both ways. Most errors
// are the tiny model mishearing a word every beam agrees on; beam search
// fixes the doubtful ones.
TEST_F(SpeechEngineTest, BeamSearchMakesFewerWordErrorsThanGreedyDecoding)
{
    // The error counts in the limits below belong to exactly this list and this order, because the
    // index also picks the voice: sentence 0 gets voice 0, sentence 4 gets voice 1. Adding, moving
    // or rewording a sentence means measuring them again.
    const QStringList all = spoken::sentences() + spoken::harderSentences();
    const WhisperModelFile file(modelsFolder() + QStringLiteral("/") + SpeechEngine::defaultModelName
                                + QStringLiteral("/model.qwt"));
    const WhisperWeights weights = WhisperWeights::bind(file);
    const Tokenizer tokenizer = Tokenizer::fromModel(file);
    const MelSpectrogram mel(weights);
    const WhisperEncoder encoder(weights);
    WorkerTeam team(int(std::thread::hardware_concurrency()));
    WhisperEncoder::Workspace workspace;
    // The decoder's 5 matches the 5 beams of the wider WindowDecoder below. Both window decoders
    // run on this one decoder, one after the other.
    WhisperDecoder decoder(weights, team, 5);
    const WindowDecoder greedy(tokenizer, weights.config, {}, 1);
    const WindowDecoder beams(tokenizer, weights.config, {}, 5);

    int greedyErrors = 0, beamErrors = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString wav = path(QStringLiteral("sentence%1.wav").arg(i));
        ASSERT_TRUE(spoken::speak(spoken::voices().at(i % 3), {all[i]}, 0.3, wav));
        // Audio is set once per sentence and then decoded twice, so the two strategies differ only
        // in how they search, never in what they hear.
        decoder.setAudio(encoder.encode(mel.compute(SpeechEngine::loadAudioSamples(wav), team), team, workspace));
        const auto errors = [&](const WindowDecoder &windowDecoder) {
            // A decode without a result counts as an empty text, which makes every word of the
            // sentence an error instead of leaving the sentence out of the total. One part goes
            // in, so front() is the whole count.
            const auto result = windowDecoder.decode(decoder, 0, {}, {}, nullptr);
            return spoken::wordErrorsPerPart({all[i]}, result ? result->text : QString()).front();
        };
        greedyErrors += errors(greedy);
        beamErrors += errors(beams);
    }
    RecordProperty("greedy_word_errors", greedyErrors);
    RecordProperty("beam_word_errors", beamErrors);
    // Greedy decoding that kept its hottest attempt made 59 errors here;
    // beam search keeping the likeliest attempt must make a quarter fewer
    // (41 when measured, greedy with the same choice 44). The counts are the
    // same on every run and team (TheSameAudioReadsTheSameOnEveryRunAndTeam),
    // but BLAS kernels of another processor round differently and may move
    // a word either way: both claims hold by three words.
    EXPECT_LE(beamErrors, 59 * 3 / 4);
    // The limit above is integer arithmetic: 59 * 3 is 177, and 177 / 4 gives 44, three more than
    // the 41 measured. This second check keeps beam search from passing merely because both
    // strategies fell under that limit.
    EXPECT_LE(beamErrors, greedyErrors);
}

TEST_F(SpeechEngineTest, ARepeatedClipReadsTheSameEveryTime)
{
    // About 30 s of speech: five of them cannot all start on a window's edge.
    ASSERT_TRUE(
        spoken::speak(spoken::voices().first(), spoken::sentences().mid(8, 7), 0.6, path(QStringLiteral("clip.wav"))));
    // The clip's own transcript is the reference, not the sentences spoken. A word misheard the
    // same way every time therefore costs nothing; only differences between repetitions count.
    const QString clip =
        SpeechEngine::merge(m_engine->transcribe(SpeechEngine::loadAudioSamples(path(QStringLiteral("clip.wav")))))
            .text;
    const QString clipPath = path(QStringLiteral("clip.wav"));
    ASSERT_TRUE(
        spoken::concatenate({clipPath, clipPath, clipPath, clipPath, clipPath}, path(QStringLiteral("five.wav"))));
    const QString five = SpeechEngine::merge(m_engine->transcribeFile(path(QStringLiteral("five.wav")))).text;
    // Counting per repetition keeps one badly read copy from hiding behind four good ones: ten
    // errors pass as two in each copy, but not as ten in one.
    const auto errors = spoken::wordErrorsPerPart({clip, clip, clip, clip, clip}, five);
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_LE(errors[i], 2) << "repetition " << i << ": " << qPrintable(five);
}

TEST_F(SpeechEngineTest, SampleRateAndChannelsDoNotChangeTheText)
{
    // The same sentences and voice are synthesised twice, and only the output format differs, so
    // any change in the text comes from resampling or mixing down the channels.
    const QStringList said = spoken::sentences().mid(7, 4);
    ASSERT_TRUE(spoken::speak(spoken::voices().at(2), said, 0.8, path(QStringLiteral("mono.wav"))));
    ASSERT_TRUE(spoken::speak(spoken::voices().at(2), said, 0.8, path(QStringLiteral("stereo.wav")), 44100, 2));
    const auto mono = m_engine->transcribe(SpeechEngine::loadAudioSamples(path(QStringLiteral("mono.wav"))));
    const auto whole = m_engine->transcribe(SpeechEngine::loadAudioSamples(path(QStringLiteral("stereo.wav"))));
    EXPECT_EQ(SpeechEngine::merge(whole).text, SpeechEngine::merge(mono).text);
    // Read window by window from the file, the same windows and words.
    const auto streamed = m_engine->transcribeFile(path(QStringLiteral("stereo.wav")));
    // The sizes must match before the loop indexes both lists. Start and end are compared exactly:
    // streaming has to cut at the same places, not just find the same words.
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(streamed[i].text, whole[i].text);
        EXPECT_EQ(streamed[i].start, whole[i].start);
        EXPECT_EQ(streamed[i].end, whole[i].end);
    }
}

TEST_F(SpeechEngineTest, ConcurrentTranscriptionsGiveTheirOwnResults)
{
    std::vector<std::vector<float>> clips;
    for (int i = 0; i < 3; ++i) {
        const QString file = path(QStringLiteral("clip%1.wav").arg(i));
        ASSERT_TRUE(spoken::speak(spoken::voices().at(i), spoken::sentences().mid(3 * i, 2), 0.5, file));
        clips.push_back(SpeechEngine::loadAudioSamples(file));
    }
    // The sequential results are the reference, so this test is about calls on one engine
    // disturbing each other and not about recognition quality. The clips hold different sentences
    // (0 and 1, 3 and 4, 6 and 7), so results that were swapped or mixed would show.
    std::vector<QString> alone;
    for (const auto &clip : clips)
        alone.push_back(SpeechEngine::merge(m_engine->transcribe(clip)).text);
    // Sized in advance so that each thread writes only its own element and the vector never
    // reallocates while they run. The index is captured by value because the loop changes it.
    std::vector<QString> together(clips.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < clips.size(); ++i)
        threads.emplace_back([&, i] { together[i] = SpeechEngine::merge(m_engine->transcribe(clips[i])).text; });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(together, alone);
}

TEST(SpeechModels, ModelsAreFoundByFolderAndTheLargestIsRecommended)
{
    QTemporaryDir folder;
    // A folder counts as a model when it holds model.qwt; "notes" has none and must not be listed.
    // All the files are empty, so the expected order, largest first, can only come from the names.
    for (const char *name : {"openai_whisper-tiny.en", "openai_whisper-small.en", "openai_whisper-base", "notes"}) {
        QDir(folder.path()).mkpath(QLatin1String(name));
        if (QLatin1String(name) != QLatin1String("notes"))
            QFile(folder.filePath(QLatin1String(name) + QStringLiteral("/model.qwt"))).open(QIODevice::WriteOnly);
    }
    EXPECT_EQ(SpeechEngine::availableModels(folder.path()),
              (QStringList{"openai_whisper-small.en", "openai_whisper-base", "openai_whisper-tiny.en"}));
    EXPECT_EQ(SpeechEngine::recommendedModel(folder.path()), QStringLiteral("openai_whisper-small.en"));
    QTemporaryDir empty;
    // With nothing installed the default name is still returned, so a recommendation does not
    // prove that the model exists.
    EXPECT_EQ(SpeechEngine::recommendedModel(empty.path()), SpeechEngine::defaultModelName);
}

TEST(SpeechModels, BadNamesMissingAndDamagedModelsAreClearErrors)
{
    QTemporaryDir folder;
    // A name that climbs out of the models folder and an empty name must both be refused, even
    // though the folder itself exists.
    EXPECT_THROW(SpeechEngine::load(folder.path(), QStringLiteral("../etc")), AppError);
    EXPECT_THROW(SpeechEngine::load(folder.path(), QString()), AppError);
    try {
        SpeechEngine::load(folder.path(), QStringLiteral("openai_whisper-tiny.en"));
        FAIL() << "a missing model loaded";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("not installed"))) << qPrintable(error.description());
    }

    // The real model's header followed by nothing: every tensor lies outside the file.
    QFile real(modelsFolder() + QStringLiteral("/openai_whisper-tiny.en/model.qwt"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly)) << "run scripts/setup-model.sh";
    const QByteArray truncated = real.read(64 * 1024);
    const struct
    {
        const char *name;
        QByteArray content;
    } damaged[] = {
        {"empty", QByteArray()},
        {"wrongmagic", QByteArray("NOTAMODEL").repeated(100)},
        {"truncated", truncated},
        {"badheader", truncated.left(16) + QByteArray(2000, '{')},
    };
    // Each variant fails at a different depth: no bytes, a wrong beginning, a real beginning whose
    // data is cut off after 64 KiB, and 16 real bytes followed by braces that never close. All of
    // them must end in AppError, and the name in the message tells which did not.
    for (const auto &model : damaged) {
        QDir(folder.path()).mkpath(QLatin1String(model.name));
        QFile file(folder.filePath(QLatin1String(model.name) + QStringLiteral("/model.qwt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(model.content);
        file.close();
        EXPECT_THROW(SpeechEngine::load(folder.path(), QLatin1String(model.name)), AppError) << model.name;
    }
}

TEST(SpeechEngineMerge, JoinsTextsWithSingleSpaces)
{
    TranscriptionResult first, second, third;
    first.text = QStringLiteral("Hello there.");
    first.start = 0;
    first.end = 10;
    first.tokens = {1, 2};
    // The empty text in the middle keeps its place in the join, so the separators before and after
    // it meet and the expected text has two spaces. Tokens are strung together in order, and the
    // end is that of the last result: 40, not a sum.
    second.text = QString();
    third.text = QStringLiteral("Goodbye.");
    third.end = 40;
    third.tokens = {3};
    const auto merged = SpeechEngine::merge({first, second, third});
    EXPECT_EQ(merged.text, QStringLiteral("Hello there.  Goodbye."));
    EXPECT_EQ(merged.tokens, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(merged.end, 40);
}
