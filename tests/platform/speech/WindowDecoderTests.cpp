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
// start of transcript, no speech, no timestamps and two timestamps.
WhisperConfig scriptedConfig()
{
    WhisperConfig config;
    config.vocabularySize = 16;
    config.endOfText = 10;
    config.startOfTranscript = 11;
    config.noSpeech = 12;
    config.noTimestamps = 13;
    config.timestampBegin = 14;
    return config;
}

Tokenizer scriptedTokenizer()
{
    std::vector<QByteArray> tokens;
    for (char letter = 'a'; letter <= 'j'; ++letter)
        tokens.push_back(QByteArray(" ") + letter);
    for (const char *special : {"<|endoftext|>", "<|startoftranscript|>", "<|nospeech|>", "<|notimestamps|>", "<|0.00|>",
                                "<|0.02|>"})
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

// Plays one script per attempt (the last one again once they run out).
class ScriptedScorer : public TokenScorer
{
public:
    explicit ScriptedScorer(std::vector<Script> scripts)
        : m_scripts(std::move(scripts))
    {
    }

    int attempts() const { return m_attempt + 1; }

    void reset() override
    {
        ++m_attempt;
        m_position = -2;
    }

    std::span<const float> next(int) override
    {
        const Script &script = m_scripts[size_t(std::min<int>(m_attempt, int(m_scripts.size()) - 1))];
        ++m_position;
        m_logits.assign(16, 0.0f);
        if (m_position < 0) { // after the start token
            m_logits[12] = script.noSpeechScore;
            return m_logits;
        }
        const int target = m_position < int(script.tokens.size()) ? script.tokens[size_t(m_position)] : 10;
        m_logits[size_t(target)] = m_position == 0 ? script.firstTokenLead : script.lead;
        return m_logits;
    }

private:
    std::vector<Script> m_scripts;
    std::vector<float> m_logits;
    int m_attempt = -1;
    int m_position = 0;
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
    std::optional<TranscriptionResult> decode(ScriptedScorer &scorer, const ProgressCallback &progress = {},
                                              const std::atomic_bool *cancelled = nullptr)
    {
        return WindowDecoder(m_tokenizer, m_config, m_options).decode(scorer, 3, progress, cancelled);
    }

    WhisperConfig m_config = scriptedConfig();
    Tokenizer m_tokenizer = scriptedTokenizer();
    DecodingOptions m_options;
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

INSTANTIATE_TEST_SUITE_P(
    QualityChecks, WindowDecoderFallbackTest,
    ::testing::Values(
        // 120 tokens of "a b" compress far better than the 2.4 threshold allows.
        FallbackCase{"HighCompressionRatio", Script{repeated({0, 1}, 60)}},
        // A lead of 1 over nine other text tokens and end of text: log-probability about -1.54
        // for all but the first token.
        FallbackCase{"LowAverageLogProbability", Script{{0, 1, 2, 3}, 1.0f, 12.0f}},
        // Only the first token is doubtful (about -1.95); the average stays near -0.2.
        FallbackCase{"ImprobableFirstToken", Script{{0, 1, 2, 3, 4, 5, 6, 7, 8}, 12.0f, 0.5f}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowDecoderTest, KeepsTheLastAttemptAfterEveryTemperature)
{
    ScriptedScorer scorer({Script{repeated({5, 6}, 40)}});
    std::vector<double> fallbacksReported;
    const auto result = decode(scorer, [&](const TranscriptionProgress &report) {
        fallbacksReported.push_back(report.fallbacks);
        return ProgressAnswer::Continue;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(scorer.attempts(), 6); // temperature 0 and five fallbacks
    EXPECT_EQ(result->fallbacks, 5);
    EXPECT_NEAR(result->temperature, 1.0f, 1e-5);
    EXPECT_EQ(result->tokens.size(), 80u);
    EXPECT_GT(result->compressionRatio, 2.4);
    EXPECT_EQ(fallbacksReported.front(), 0);
    EXPECT_EQ(fallbacksReported.back(), 5);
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

TEST(CompressionRatio, IsHighForRepetitionAndLowForVariedTokens)
{
    EXPECT_EQ(compressionRatio({}), 0.0);
    const std::vector<int> loop = repeated({220, 1169}, 30);
    EXPECT_GT(compressionRatio(loop), 2.4);
    const std::vector<int> varied{464, 2068, 7586, 21831, 18045, 625, 262, 16931, 3290, 13};
    EXPECT_LT(compressionRatio(varied), 2.4);
}
