#include "platform/providers/ProviderSettings.h"

#include "platform/system/AppError.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QTemporaryDir>

namespace quorvel {
namespace {

const QString goodKey = QStringLiteral("v2|0123abcd|Abcdefgh12345678");
const QString goodUrl = QStringLiteral("https://proxy.example.com/0123abcd/89abcdef");

// The error text of asking for the provider's endpoint ("" when there is none).
QString endpointError(const ProviderSettings &settings, ProviderId provider)
{
    try {
        settings.endpoint(provider);
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("ProviderSettings"));
        EXPECT_EQ(error.code(), -1);
        return error.description();
    }
    return QString();
}

class ProviderSettingsFile : public ::testing::Test
{
protected:
    QString write(const QByteArray &contents)
    {
        const QString path = m_folder.filePath(QStringLiteral("providers.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(ProviderSettingsFile, ReadsSectionsAndLetsTheEnvironmentOverrideThem)
{
    const QString path = write("# Quorvel providers\n"
                               "[OpenAI]\n"
                               "key = v2|0123abcd|Abcdefgh12345678\n"
                               "url = https://proxy.example.com/0123abcd/0000aaaa/\n"
                               "\n"
                               "[groq]\n"
                               "key=v2|0123ABCD|ab,cd\\ef;gh#ij=k\n"
                               "url=https://wrong.example.com/x\n");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUORVEL_GROQ_URL"), QStringLiteral("http://127.0.0.1:8080/0123abcd/0000bbbb"));
    environment.insert(QStringLiteral("QUORVEL_DEEPSEEK_KEY"), goodKey);
    environment.insert(QStringLiteral("QUORVEL_DEEPSEEK_URL"), goodUrl);
    const ProviderSettings settings = ProviderSettings::read(path, environment);

    EXPECT_EQ(settings.endpoint(ProviderId::OpenAI).url(QStringLiteral("/v1/chat/completions")).toString(),
              QStringLiteral("https://proxy.example.com/0123abcd/0000aaaa/v1/chat/completions"));
    EXPECT_EQ(settings.endpoint(ProviderId::Groq).url(QStringLiteral("/openai/v1/x")).toString(),
              QStringLiteral("http://127.0.0.1:8080/0123abcd/0000bbbb/openai/v1/x"));
    EXPECT_EQ(settings.endpoint(ProviderId::DeepSeek).url(QStringLiteral("/chat/completions")).toString(),
              goodUrl + QStringLiteral("/chat/completions"));

    // A key holding a comma, a backslash, ";", "#" and "=" arrives unchanged.
    QNetworkRequest request;
    settings.endpoint(ProviderId::Groq).authorize(request);
    EXPECT_TRUE(request.rawHeader("Authorization") == "Bearer v2|0123ABCD|ab,cd\\ef;gh#ij=k");
}

// The user is sent to the settings window, where keys are entered; the
// file and the environment variables are for administrators.
TEST(ProviderSettings, NothingIsConfiguredByDefaultAndTheErrorSendsTheUserToTheSettings)
{
    const ProviderSettings settings;
    for (ProviderId provider : allProviders) {
        const QString error = endpointError(settings, provider);
        const QString name = providerName(provider);
        EXPECT_EQ(error,
                  QStringLiteral("No service is configured for %1: this model is served by %1, and no %1 key "
                                 "is set. Enter the address and key of %1 in Settings > Models.")
                      .arg(name));
        EXPECT_FALSE(error.contains(QStringLiteral("QUORVEL_"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("providers.conf"))) << error.toStdString();
    }
}

TEST(ProviderSettings, AHalfConfiguredProviderSaysWhatIsMissing)
{
    ProviderSettings settings;
    settings.set(ProviderId::Gemini, goodKey, QString());
    settings.set(ProviderId::Anthropic, QString(), goodUrl);
    EXPECT_EQ(endpointError(settings, ProviderId::Gemini),
              QStringLiteral("The Gemini service is only partly configured: its service URL is missing. Enter it in "
                             "Settings > Models."));
    EXPECT_EQ(endpointError(settings, ProviderId::Anthropic),
              QStringLiteral("The Anthropic service is only partly configured: its key is missing. Enter it in "
                             "Settings > Models."));
}

TEST(ProviderSettings, KeysOfTheWrongShapeAreRejectedWithoutBeingQuoted)
{
    const QString wrongKeys[] = {
        QStringLiteral("v1|0123abcd|Abcdefgh12345678"),  // another version
        QStringLiteral("v2|0123abc|Abcdefgh12345678X"),  // 7 hexadecimal digits
        QStringLiteral("v2|0123abcg|Abcdefgh12345678"),  // not hexadecimal
        QStringLiteral("v2|0123abcd|Abcdefgh1234567"),   // 15 characters
        QStringLiteral("v2|0123abcd|Abcdefgh123456789"), // 17 characters
        QStringLiteral("v2|0123abcd|Abcdefgh 1234567"),  // a space
        QStringLiteral("v2|0123abcd|Abcdefgh1234567\n"), // a line break
        QStringLiteral("v2-0123abcd-Abcdefgh12345678"),  // other separators
        QStringLiteral("sk-Abcdefgh12345678abcdefgh"),   // a provider's own key
    };
    for (const QString &key : wrongKeys) {
        ProviderSettings settings;
        settings.set(ProviderId::Anthropic, key, goodUrl);
        const QString error = endpointError(settings, ProviderId::Anthropic);
        EXPECT_TRUE(error
                    == QStringLiteral("The Anthropic key is not a partial key of the form v2|<8 hexadecimal "
                                      "digits>|<16 characters>."))
            << "a key of the wrong shape was accepted, or the error text is not the expected one";
        EXPECT_FALSE(error.contains(key.mid(12, 8)));
    }
    EXPECT_TRUE(ProviderEndpoint::isPartialKey(QStringLiteral("v2|ABCDEF01|!#$%&'()*+,-./:;")));
}

TEST(ProviderSettings, ServiceUrlsMustBeHttpsOrLocal)
{
    const struct
    {
        const char *url;
        bool accepted;
    } cases[] = {
        {"https://proxy.example.com/0123abcd/89abcdef", true},
        {"https://proxy.example.com", true},
        {"http://127.0.0.1:8080/0123abcd/89abcdef", true},
        {"http://localhost:9000/x", true},
        {"http://[::1]:9000/x", true},
        {"http://proxy.example.com/0123abcd/89abcdef", false},
        {"ftp://proxy.example.com/x", false},
        {"https://user:secret@proxy.example.com/x", false},
        {"https://proxy.example.com/x?account=1", false},
        {"https://proxy.example.com/x#part", false},
        {"https:///no-host", false},
        {"not a url", false},
    };
    for (const auto &testCase : cases) {
        ProviderSettings settings;
        settings.set(ProviderId::OpenAI, goodKey, QString::fromLatin1(testCase.url));
        const QString error = endpointError(settings, ProviderId::OpenAI);
        EXPECT_EQ(error.isEmpty(), testCase.accepted) << testCase.url << ": " << error.toStdString();
    }
}

TEST(ProviderEndpoint, PutsTheKeyInTheProvidersOwnHeader)
{
    struct Expected
    {
        ProviderId provider;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    const QByteArray key = goodKey.toLatin1();
    const Expected cases[] = {
        {ProviderId::OpenAI, {{"Authorization", "Bearer " + key}}},
        {ProviderId::DeepSeek, {{"Authorization", "Bearer " + key}}},
        {ProviderId::Groq, {{"Authorization", "Bearer " + key}}},
        {ProviderId::Anthropic, {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}}},
        {ProviderId::Gemini, {{"x-goog-api-key", key}}},
    };
    for (const Expected &expected : cases) {
        ProviderSettings settings;
        settings.set(expected.provider, goodKey, goodUrl);
        QNetworkRequest request;
        settings.endpoint(expected.provider).authorize(request);
        EXPECT_EQ(request.rawHeaderList().size(), expected.headers.size())
            << providerName(expected.provider).toStdString();
        for (const auto &[name, value] : expected.headers)
            EXPECT_TRUE(request.rawHeader(name) == value)
                << providerName(expected.provider).toStdString() << " lacks its " << name.toStdString() << " header";
        EXPECT_FALSE(request.url().toString().contains(goodKey));
    }
}

} // namespace
} // namespace quorvel
