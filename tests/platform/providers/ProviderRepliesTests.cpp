#include "fakes/FakeProviderTest.h"
#include "fakes/KeyForms.h"

#include "platform/providers/AnthropicService.h"
#include "platform/providers/ChatCompletionsService.h"
#include "platform/providers/HttpStatusError.h"
#include "platform/providers/ProviderConnection.h"
#include "platform/providers/ProviderText.h"
#include "platform/providers/ReplyReader.h"
#include "platform/providers/SseParser.h"

#include <QJsonDocument>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeProviderSettings;
using test::FakeReply;
using test::KeyForms;

constexpr CallTimeouts timeouts{60s, 10min};
constexpr qint64 hugeBytes = 300LL * 1024 * 1024;

const ChatCompletionRequest chatRequest{QStringLiteral("gpt-6-luna"),
                                        {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}};
const AnthropicRequest anthropicRequest{QStringLiteral("claude-haiku-5-5"), 8192, std::nullopt, {}};

QByteArray errorObject(const QString &message)
{
    const QJsonObject error{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}};
    return QJsonDocument(error).toJson(QJsonDocument::Compact);
}

void ignoreDelta(const std::optional<QString> &) { }
void ignoreText(const QString &) { }

// A reply, whether a stream or a whole answer was asked for, and the error it gives.
struct ReplyCase
{
    const char *name;
    FakeReply reply;
    bool streamed;
    int code;
    QString description;
    qint64 readAtMost = 0; // what the client may take of it before it stops
};

class ProviderReplies : public test::FakeProviderTest
{
protected:
    QCoro::Task<> openAIStream() const
    {
        return ChatCompletionsService::openAI(settings).streamChat(chatRequest, timeouts, ignoreDelta);
    }
    QCoro::Task<> openAIChat() const
    {
        return discardAnswer(ChatCompletionsService::openAI(settings).chat(chatRequest, timeouts));
    }

    static QCoro::Task<> discardAnswer(QCoro::Task<std::optional<QString>> asking) { co_await std::move(asking); }

    // Asks the OpenAI service for the case's kind of reply and checks the error.
    void expectFailure(const ReplyCase &testCase)
    {
        const AppError error = failureOf(testCase.streamed ? openAIStream() : openAIChat());
        EXPECT_EQ(error.code(), testCase.code);
        EXPECT_EQ(error.description().toStdString(), testCase.description.toStdString());
    }
};

// A provider that echoes the key it was sent, in any form, in an error
// event or an error body: no form of the key, nor of its secret part, is in
// the error text.
TEST_F(ProviderReplies, AKeyEchoedInAnyFormIsRemovedFromEveryErrorText)
{
    for (const KeyForms::Form &form : KeyForms::of(FakeProviderSettings::key(ProviderId::OpenAI))) {
        SCOPED_TRACE(form.name.toStdString());
        const QString said = QStringLiteral("Invalid key ") + form.text;
        server.enqueue(FakeReply::stream().sendEvent(errorObject(said)));
        server.enqueue(FakeReply::body(401, errorObject(said)));
        server.enqueue(FakeReply::body(401, said.toUtf8(), "text/plain"));
        server.enqueue(FakeReply::stream().sendEvent(
            QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), said}}}})
                .toJson(QJsonDocument::Compact)));
        const QString texts[] = {failureOf(openAIStream()).description(), failureOf(openAIChat()).description(),
                                 failureOf(openAIChat()).description(), failureOf(openAIStream()).description()};
        for (const QString &text : texts) {
            EXPECT_EQ(KeyForms::revealedIn(text, FakeProviderSettings::key(ProviderId::OpenAI)), QString())
                << "in: " << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(ProviderText::keyRemoved))) << text.toStdString();
        }
    }
    const QString anthropicKey = FakeProviderSettings::key(ProviderId::Anthropic);
    server.enqueue(FakeReply::stream().sendEvent(errorObject(QStringLiteral("bad key ") + anthropicKey), "error"));
    const AppError anthropic =
        failureOf(AnthropicService(settings).streamMessages(anthropicRequest, timeouts, ignoreText));
    EXPECT_EQ(anthropic.description(), QStringLiteral("bad key [key removed]"));
}

// 300 MB are made by the fake server only as fast as the client reads them,
// so what the server could send shows where the client stopped reading: at
// its limit, plus what the sockets at both ends and Qt's read buffer hold.
TEST_F(ProviderReplies, AHugeReplyIsStoppedEarlyWithABoundedError)
{
    const qint64 buffered = 12LL * 1024 * 1024;
    const QString tooLarge = QStringLiteral("The reply of OpenAI is larger than 16 MiB; the request was stopped.");
    const QString tooLong =
        QStringLiteral("The reply of OpenAI holds a line or an event larger than 1 MiB; the request was stopped.");
    const std::vector<ReplyCase> cases{
        {"a body announced as 300 MB", FakeReply::sized(200, hugeBytes).sendRepeated("x", hugeBytes), false, -1,
         tooLarge, 0},
        {"a 300 MB body in chunks", FakeReply::stream(200, "application/json").sendRepeated("x", hugeBytes), false, -1,
         tooLarge, ReplyReader::maxBodyBytes},
        {"a 300 MB stream of keep-alives", FakeReply::stream().sendRepeated(": keep-alive\n\n", hugeBytes), true, -1,
         tooLarge, ReplyReader::maxBodyBytes},
        {"a 300 MB stream line", FakeReply::stream().send("data: ").sendRepeated("x", hugeBytes), true, -1, tooLong,
         SseParser::maxBytes},
        {"a 300 MB event", FakeReply::stream().sendRepeated("data: x\n", hugeBytes), true, -1, tooLong,
         SseParser::maxBytes},
        {"a 300 MB error body", FakeReply::sized(500, hugeBytes, "text/plain").sendRepeated("x", hugeBytes), false, 500,
         QString(ProviderText::maxLength, u'x') + QChar(0x2026), ReplyReader::maxErrorBodyBytes},
    };
    for (const ReplyCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.enqueue(testCase.reply);
        const qint64 sentBefore = server.bodyBytesSent();
        expectFailure(testCase);
        ASSERT_TRUE(test::processEventsUntil([&] { return server.activeRequests() == 0; }));
        EXPECT_LT(server.bodyBytesSent() - sentBefore, testCase.readAtMost + buffered) << "the client read on";
    }
}

// A server that keeps the call alive with one byte every 50 s never lets the
// 60 s inactivity timeout fire; the deadline stops it after 10 minutes. The
// bytes come on the manual clock, so no real time passes.
TEST_F(ProviderReplies, AServerTricklingOneByteEveryFiftySecondsIsStoppedAtTheDeadline)
{
    FakeReply trickle = FakeReply::stream(200, "application/json");
    for (int i = 0; i < 20; ++i)
        trickle.waitOnClock(50s).send("x");
    server.enqueue(trickle);
    int received = 0;
    auto call = start(ProviderConnection(ProviderId::Groq, settings)
                          .postJson(QStringLiteral("/openai/v1/chat/completions"), QJsonObject(), timeouts,
                                    [&received](QByteArrayView bytes) { received += int(bytes.size()); }));
    ASSERT_TRUE(server.waitForRequests(1));
    followTrickle(
        call, [&received] { return received; }, 11, 50s);
    clock().advance(50s);
    const AppError error = failureOf(call);
    EXPECT_EQ(error.domain(), QStringLiteral("GroqService"));
    EXPECT_EQ(error.description(), QStringLiteral("Groq did not finish within 10 min; the request was stopped."));
}

TEST_F(ProviderReplies, RepliesThatAreNotWhatWasAskedForSayWhatTheyAre)
{
    const std::vector<ReplyCase> cases{
        {"a whole answer instead of a stream",
         FakeReply::json(200, json(R"({"choices":[{"message":{"content":"Hi"}}]})")), true, -1,
         QStringLiteral("OpenAI sent an unexpected reply.")},
        {"a sign-in page instead of a stream", FakeReply::body(200, "<html><body>Sign in</body></html>", "text/html"),
         true, -1, QStringLiteral("OpenAI sent an unexpected reply.")},
        {"an empty stream", FakeReply::stream(), true, -1, QStringLiteral("OpenAI sent an unexpected reply.")},
        {"a stream cut between two events", FakeReply::stream().sendEvent(R"({"choices":[]})"), true, -1,
         QStringLiteral("The reply of OpenAI ended before it was complete.")},
        {"an error without a body", FakeReply::body(502, ""), false, 502,
         QStringLiteral("The service answered with status 502.")},
        {"an error with only white space", FakeReply::body(503, " \r\n ", "text/plain"), true, 503,
         QStringLiteral("The service answered with status 503.")},
    };
    for (const ReplyCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.enqueue(testCase.reply);
        expectFailure(testCase);
    }
}

} // namespace
} // namespace quorvel
