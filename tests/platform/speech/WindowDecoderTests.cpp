// The decoding loop driven by a scripted scorer: fallbacks, silence, early
// stop and cancellation, without a model.

#include "platform/speech/CompressionRatio.h"
#include "platform/speech/TokenScorer.h"
#include "platform/speech/Tokenizer.h"
#include "platform/speech/WindowDecoder.h"
#include "platform/system/AppError.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A small vocabulary: ten text tokens " a" .. " j", then end of text, the
// start of transcript, no speech, no timestamps, two timestamps and the
// start of previous text.
WhisperConfig scriptedConfig()
{
    WhisperConfig config;
    config.vocabularySize = 17;
    config.endOfText = 10;
    config.startOfTranscript = 11;
    config.noSpeech = 12;
    config.noTimestamps = 13;
    config.timestampBegin = 14;
    config.startOfPrevious = 16;
    return config;
}

constexpr std::size_t vocabulary = 17;

Tokenizer scriptedTokenizer()
{
    std::vector<QByteArray> tokens;
    for (char letter = 'a'; letter <= 'j'; ++letter)
        tokens.push_back(QByteArray(" ") + letter);
    for (const char *special : {"<|endoftext|>", "<|startoftranscript|>", "<|nospeech|>", "<|notimestamps|>",
                                "<|0.00|>", "<|0.02|>", "<|startofprev|>"})
        tokens.emplace_back(special);
    return Tokenizer(std::move(tokens), 10);
}

// What one decoding attempt should produce: the tokens in order (then end
// of text), how far each is ahead of the rest (a small lead means a low
// log-probability), and the no-speech score after the start token.
struct Script
{
    std::vector<int> tokens;
    float lead = 12.0f;
    float firstTokenLead = 12.0f;
    float noSpeechScore = 0.0f;
};

// Plays one script per attempt (the last one again once they run out);
// every sequence (beam) hears the same script.
class ScriptedScorer : public TokenScorer
{
public:
    explicit ScriptedScorer(std::vector<Script> scripts)
        : m_scripts(std::move(scripts))
    {
    }

    int attempts() const { return m_attempt + 1; }
    const std::vector<int> &prompt() const { return m_prompt; }

    std::span<const float> start(std::span<const int> prompt, int scored) override
    {
        EXPECT_EQ(scored, 2);
        ++m_attempt;
        m_prompt.assign(prompt.begin(), prompt.end());
        m_position = 0;
        m_logits.assign(2 * vocabulary, 0.0f);
        m_logits[12] = script().noSpeechScore; // after the start token
        fillRow(m_logits.data() + vocabulary);
        return m_logits;
    }

    std::span<const float> step(std::span<const int>, std::span<const int> tokens) override
    {
        ++m_position;
        m_logits.assign(tokens.size() * vocabulary, 0.0f);
        for (std::size_t row = 0; row < tokens.size(); ++row)
            fillRow(m_logits.data() + row * vocabulary);
        return m_logits;
    }

private:
    const Script &script() const { return m_scripts[size_t(std::min<int>(m_attempt, int(m_scripts.size()) - 1))]; }

    void fillRow(float *row) const
    {
        const int target = m_position < int(script().tokens.size()) ? script().tokens[size_t(m_position)] : 10;
        row[target] = m_position == 0 ? script().firstTokenLead : script().lead;
    }

    std::vector<Script> m_scripts;
    std::vector<int> m_prompt;
    std::vector<float> m_logits;
    int m_attempt = -1;
    int m_position = 0;
};

// Scores that depend on the text so far: " a" looks best at first but
// leads nowhere likely, while " b" is followed by a confident " c".
class GardenPathScorer : public TokenScorer
{
public:
    std::span<const float> start(std::span<const int>, int) override
    {
        m_sequences.assign(1, {});
        m_logits.assign(2 * vocabulary, 0.0f);
        fillRow({}, m_logits.data() + vocabulary);
        return m_logits;
    }

    std::span<const float> step(std::span<const int> sources, std::span<const int> tokens) override
    {
        std::vector<std::vector<int>> next;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            next.push_back(m_sequences.at(std::size_t(sources[i])));
            next.back().push_back(tokens[i]);
        }
        m_sequences = std::move(next);
        m_logits.assign(tokens.size() * vocabulary, 0.0f);
        for (std::size_t row = 0; row < tokens.size(); ++row)
            fillRow(m_sequences[row], m_logits.data() + row * vocabulary);
        return m_logits;
    }

private:
    static void fillRow(const std::vector<int> &sequence, float *row)
    {
        if (sequence.empty()) {
            row[0] = 3.0f;
            row[1] = 2.5f;
            row[10] = -5.0f;
        } else if (sequence == std::vector<int>{1}) {
            row[2] = 10.0f;
        } else if (sequence != std::vector<int>{0}) {
            row[10] = 10.0f; // anything longer ends; after " a" every token is as likely
        }
    }

    std::vector<std::vector<int>> m_sequences;
    std::vector<float> m_logits;
};

std::vector<int> repeated(std::vector<int> pattern, int times)
{
    std::vector<int> tokens;
    for (int i = 0; i < times; ++i)
        tokens.insert(tokens.end(), pattern.begin(), pattern.end());
    return tokens;
}

class WindowDecoderTest : public ::testing::Test
{
protected:
    std::optional<TranscriptionResult> decode(TokenScorer &scorer, const ProgressCallback &progress = {},
                                              const std::atomic_bool *cancelled = nullptr,
                                              std::span<const int> previousText = {})
    {
        return WindowDecoder(m_tokenizer, m_config, m_options, m_beamWidth)
            .decode(scorer, 3, previousText, progress, cancelled);
    }

    WhisperConfig m_config = scriptedConfig();
    Tokenizer m_tokenizer = scriptedTokenizer();
    DecodingOptions m_options;
    int m_beamWidth = 5;
};

} // namespace

TEST_F(WindowDecoderTest, ConfidentDecodingIsKeptAtTemperatureZero)
{
    ScriptedScorer scorer({{{0, 1, 2}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("a b c"));
    EXPECT_EQ(result->tokens, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(result->fallbacks, 0);
    EXPECT_FLOAT_EQ(result->temperature, 0.0f);
    EXPECT_GT(result->averageLogProbability, -0.01);
    EXPECT_EQ(scorer.attempts(), 1);
}

struct FallbackCase
{
    const char *name;
    Script firstAttempt;
};

void PrintTo(const FallbackCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowDecoderFallbackTest : public WindowDecoderTest, public ::testing::WithParamInterface<FallbackCase>
{
};

// Each quality check on its own sends the window to the next temperature.
TEST_P(WindowDecoderFallbackTest, RetriesAtTheNextTemperature)
{
    ScriptedScorer scorer({GetParam().firstAttempt, Script{{3, 4}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("d e"));
    EXPECT_EQ(result->fallbacks, 1);
    EXPECT_FLOAT_EQ(result->temperature, 0.2f);
    EXPECT_EQ(scorer.attempts(), 2);
}

INSTANTIATE_TEST_SUITE_P(QualityChecks, WindowDecoderFallbackTest,
                         ::testing::Values(
                             // 120 tokens of "a b" compress far better than the 2.4 threshold allows.
                             FallbackCase{"HighCompressionRatio", Script{repeated({0, 1}, 60)}},
                             // A lead of 1 over nine other text tokens and end of text: log-probability about -1.54
                             // for all but the first token.
                             FallbackCase{"LowAverageLogProbability", Script{{0, 1, 2, 3}, 1.0f, 12.0f}},
                             // Only the first token is doubtful (about -1.95); the average stays near -0.2.
                             FallbackCase{"ImprobableFirstToken", Script{{0, 1, 2, 3, 4, 5, 6, 7, 8}, 12.0f, 0.5f}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every attempt fails a check. The first is doubtful (log-probability about
// -1.54 a token), the second likelier but repetitive, the rest sampled from
// leads so small that whatever they pick averages below -1.9: the first is
// kept, and reported last.
TEST_F(WindowDecoderTest, KeepsTheLikeliestAttemptWhenEveryTemperatureFails)
{
    ScriptedScorer scorer(
        {Script{{0, 1, 2, 3}, 1.0f, 1.0f}, Script{repeated({5, 6}, 40)}, Script{{4, 5, 6, 7}, 0.5f, 0.5f}});
    std::vector<double> fallbacksReported;
    std::vector<int> lastReported;
    const auto result = decode(scorer, [&](const TranscriptionProgress &report) {
        fallbacksReported.push_back(report.fallbacks);
        lastReported = report.tokens;
        return ProgressAnswer::Continue;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(scorer.attempts(), 6); // temperature 0 and five fallbacks
    EXPECT_EQ(result->fallbacks, 5);
    EXPECT_EQ(result->text, QStringLiteral("a b c d"));
    EXPECT_FLOAT_EQ(result->temperature, 0.0f);
    EXPECT_EQ(lastReported, result->tokens);
    EXPECT_EQ(fallbacksReported.front(), 0);
    EXPECT_EQ(fallbacksReported.back(), 5);
}

// When every attempt repeats itself, the likeliest of them is kept all the same.
TEST_F(WindowDecoderTest, KeepsARepetitiveTextWhenEveryAttemptRepeats)
{
    ScriptedScorer scorer({Script{repeated({5, 6}, 40), 3.0f, 3.0f}, Script{repeated({5, 6}, 40)}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(scorer.attempts(), 6);
    EXPECT_EQ(result->tokens.size(), 80u);
    EXPECT_GT(result->compressionRatio, 2.4);
    EXPECT_NEAR(result->temperature, 0.2f, 1e-5); // the first of the equally confident ones
}

TEST_F(WindowDecoderTest, SilenceGivesNoResult)
{
    // Likely no speech, and what comes out is improbable.
    ScriptedScorer scorer({Script{{0, 1}, 1.0f, 1.0f, 12.0f}});
    EXPECT_FALSE(decode(scorer));
    EXPECT_EQ(scorer.attempts(), 1);
}

TEST_F(WindowDecoderTest, ConfidentTextOutweighsTheNoSpeechScore)
{
    ScriptedScorer scorer({Script{{0, 1}, 12.0f, 12.0f, 12.0f}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("a b"));
    EXPECT_GT(result->noSpeechProbability, 0.6);
}

TEST_F(WindowDecoderTest, ReportsProgressAfterEveryTokenAndStopsWhenAsked)
{
    ScriptedScorer scorer({Script{{0, 1, 2, 3, 4, 5, 6}}});
    std::vector<TranscriptionProgress> reports;
    const auto result = decode(scorer, [&](const TranscriptionProgress &report) {
        reports.push_back(report);
        return report.tokens.size() == 3 ? ProgressAnswer::Stop : ProgressAnswer::Continue;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("a b c"));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].text, QStringLiteral("a"));
    EXPECT_EQ(reports[2].text, QStringLiteral("a b c"));
    EXPECT_EQ(reports[2].tokens, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(reports[2].windowId, 3);
    ASSERT_TRUE(reports[2].averageLogProbability);
    EXPECT_LT(*reports[2].averageLogProbability, 0.0);
    EXPECT_EQ(scorer.attempts(), 1);
}

TEST_F(WindowDecoderTest, CancellationEndsDecodingWithAnError)
{
    ScriptedScorer scorer({Script{repeated({0, 1, 2, 3}, 20)}});
    std::atomic_bool cancelled = false;
    int reports = 0;
    const auto cancelAtThird = [&](const TranscriptionProgress &) {
        if (++reports == 3)
            cancelled = true;
        return ProgressAnswer::Continue;
    };
    EXPECT_THROW(decode(scorer, cancelAtThird, &cancelled), AppError);
    EXPECT_EQ(reports, 3);
}

TEST_F(WindowDecoderTest, NeverPicksSpecialOrTimestampTokens)
{
    ScriptedScorer scorer({Script{{14, 15, 11, 13}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    for (int token : result->tokens)
        EXPECT_LT(token, m_config.endOfText);
}

TEST_F(WindowDecoderTest, StopsAtTheSampleLength)
{
    m_options.sampleLength = 5;
    ScriptedScorer scorer({Script{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->tokens.size(), 5u);
}

TEST_F(WindowDecoderTest, SuppressesListedTokens)
{
    m_options.suppressTokens = {1};
    ScriptedScorer scorer({Script{{0, 1, 2}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::count(result->tokens.begin(), result->tokens.end(), 1), 0);
}

TEST_F(WindowDecoderTest, BeamSearchFindsTheLikelierTextThatGreedyDecodingMisses)
{
    m_options.temperatureFallbackCount = 0; // judge the first attempt alone
    struct
    {
        int beams;
        const char *text;
    } const cases[] = {{1, "a a"}, {2, "b c"}, {5, "b c"}};
    for (const auto &c : cases) {
        m_beamWidth = c.beams;
        GardenPathScorer scorer;
        std::vector<QString> reported;
        const auto result = decode(scorer, [&](const TranscriptionProgress &report) {
            reported.push_back(report.text);
            return ProgressAnswer::Continue;
        });
        ASSERT_TRUE(result) << c.beams;
        EXPECT_EQ(result->text, QLatin1String(c.text)) << c.beams;
        // The best beam's text as it grows, then the kept text when it differs.
        ASSERT_FALSE(reported.empty()) << c.beams;
        EXPECT_EQ(reported.back(), result->text) << c.beams;
    }
}

TEST_F(WindowDecoderTest, BeamSearchKeepsTheBestLengthNormalisedText)
{
    // Three confident tokens then end of text: every beam that strays is far
    // less likely per token, so the scripted text is kept with its own scores.
    ScriptedScorer scorer({Script{{4, 5, 6}}});
    const auto result = decode(scorer);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->tokens, (std::vector<int>{4, 5, 6}));
    EXPECT_GT(result->averageLogProbability, -0.01);
    EXPECT_EQ(scorer.attempts(), 1);
}

TEST_F(WindowDecoderTest, PreviousTextIsThePromptsContext)
{
    const struct
    {
        std::vector<int> previous;
        std::vector<int> prompt;
    } cases[] = {
        {{}, {11, 13}},
        {{0, 1, 2}, {16, 0, 1, 2, 11, 13}},
        // Only the last half context (223 tokens) is read on from.
        {repeated({3}, 300),
         [] {
             std::vector<int> p{16};
             const auto kept = repeated({3}, 223);
             p.insert(p.end(), kept.begin(), kept.end());
             p.push_back(11);
             p.push_back(13);
             return p;
         }()},
    };
    for (const auto &c : cases) {
        ScriptedScorer scorer({Script{{0}}});
        ASSERT_TRUE(decode(scorer, {}, nullptr, c.previous));
        EXPECT_EQ(scorer.prompt(), c.prompt) << c.previous.size();
    }
}

TEST(CompressionRatio, IsHighForRepetitionAndLowForVariedTokens)
{
    EXPECT_EQ(compressionRatio({}), 0.0);
    const std::vector<int> loop = repeated({220, 1169}, 30);
    EXPECT_GT(compressionRatio(loop), 2.4);
    const std::vector<int> varied{464, 2068, 7586, 21831, 18045, 625, 262, 16931, 3290, 13};
    EXPECT_LT(compressionRatio(varied), 2.4);
}
