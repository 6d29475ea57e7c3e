// Which model a failure offers when the chosen model's service is not set
// up: one of a service that is, and none when the chosen one's service is
// set up or no service is.

#include "workflows/ModelOfSetUpService.h"

#include "ai/ModelPreferenceManager.h"
#include "platform/providers/ProviderSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace quorvel {
namespace {

// Builds settings in which the listed services, and no others, have both values that set() takes,
// so that they count as set up; an empty list yields settings without a single service.
ProviderSettings setUp(std::initializer_list<ProviderId> providers)
{
    ProviderSettings settings;
    for (const ProviderId provider : providers)
        settings.set(provider, QStringLiteral("v2|0123abcd|LocalTestKey0000"),
                     QStringLiteral("http://127.0.0.1:8765/0123abcd"));
    return settings;
}

TEST(ModelOfSetUpServiceTest, OffersAModelOfASetUpServiceOnlyWhenTheChosenOnesIsNot)
{
    // In the first row the chosen model belongs to Groq and only OpenAI is set up, so OpenAI's
    // model is offered. Where Groq is set up too, the chosen model can run and nothing is offered.
    // The last row shows that an unusual id still gets an offer from the one service there is.
    const struct
    {
        const char *chosen;
        std::initializer_list<ProviderId> setUpServices;
        const char *offered; // none: nullptr
    } cases[] = {
        {"openai/gpt-oss-120b", {ProviderId::OpenAI}, "gpt-6-luna"},
        {"gpt-6-luna", {ProviderId::Groq}, "openai/gpt-oss-120b"},
        {"gpt-6-luna", {ProviderId::Anthropic}, "claude-haiku-5-5"},
        {"openai/gpt-oss-120b", {ProviderId::Groq}, nullptr},
        {"openai/gpt-oss-120b", {ProviderId::Groq, ProviderId::OpenAI}, nullptr},
        {"openai/gpt-oss-120b", {}, nullptr},
        {"retired-model", {ProviderId::DeepSeek}, "deepseek-flash"},
    };
    for (const auto &c : cases) {
        const std::optional<AIModelInfo> offered =
            modelOfSetUpService(QString::fromLatin1(c.chosen), setUp(c.setUpServices));
        // Both sides turn a missing offer into "none", so an empty optional and a null pointer
        // compare equal and a failing row prints readable ids.
        EXPECT_EQ(offered ? offered->id.toStdString() : std::string("none"),
                  std::string(c.offered ? c.offered : "none"))
            << c.chosen;
    }
}

TEST(ModelOfSetUpServiceTest, APartlySetUpServiceIsNotSetUp)
{
    ProviderSettings settings = setUp({ProviderId::Groq});
    // Only the address is given. Groq stays complete, so the chosen OpenAI model leads to Groq's.
    settings.set(ProviderId::OpenAI, QString(), QStringLiteral("http://127.0.0.1:8765/0123abcd"));
    EXPECT_FALSE(settings.isConfigured(ProviderId::OpenAI));
    EXPECT_EQ(modelOfSetUpService(QStringLiteral("gpt-6-luna"), settings)->id, QStringLiteral("openai/gpt-oss-120b"));
    EXPECT_EQ(modelAndServiceTitle(*ModelPreferenceManager::catalogueEntry(QStringLiteral("gpt-6-luna"))),
              QStringLiteral("GPT 6 Luna — OpenAI"));
}

} // namespace
} // namespace quorvel
