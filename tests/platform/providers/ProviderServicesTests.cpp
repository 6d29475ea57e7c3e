/*
 * Runs the chat, Anthropic, Gemini and transcription services against a fake HTTP server and
 * checks both directions: the request the server recorded, and the value, deltas or error the
 * caller got. A test first queues its replies, which the server hands out in order, and then makes
 * the call. Calls expected to succeed go through test::runTask, and most expected failures through
 * failureOf, which returns the error. The timeout tests use start instead, so that the call stays
 * pending while they move the manual clock, and they wait for the request or its first data before
 * moving it.
 */
#include "fakes/FakeProviderTest.h"

#include "platform/providers/AnthropicService.h"
#include "platform/providers/ChatCompletionsService.h"
#include "platform/providers/GeminiService.h"
#include "platform/providers/HttpStatusError.h"
#include "platform/providers/TranscriptionService.h"

#include <QBuffer>
#include <QJsonDocument>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeProviderSettings;
using test::FakeReply;
using test::RecordedRequest;
using Deltas = QList<std::optional<QString>>;

// The first value is the longest wait without data, the second the limit for the whole call.
constexpr CallTimeouts standardTimeouts{60s, 10min};
// A wait other than the 60 s above, so that the stall test can tell that the value passed in is
// the one used.
constexpr CallTimeouts chatTimeouts{90s, 10min};

// A stream chunk whose first choice's delta carries `content`.
QByteArray delta(const char *content)
{
    // The text is pasted between the quotes without escaping, so callers may pass only text that
    // needs none in JSON. delta("Hel") gives {"choices":[{"index":0,"delta":{"content":"Hel"}}]}.
    return QByteArray(R"({"choices":[{"index":0,"delta":{"content":")") + content + R"("}}]})";
}

// A transcription request's audio held in memory.
std::shared_ptr<QIODevice> bufferOf(const QByteArray &bytes)
{
    // The buffer keeps its own QByteArray, so the bytes passed in may be a temporary. It is handed
    // over already open for reading.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// `size` bytes made up as they are read (byte i is i % 251), noting the
// largest single read: a body read whole shows as one read of everything.
class GeneratedDevice : public QIODevice
{
public:
    // Opens itself, so a new device can be read at once. Unbuffered makes reads go straight to
    // readData; with QIODevice's own buffer in between, the sizes noted there could differ from
    // what the reader asked for.
    explicit GeneratedDevice(qint64 size)
        : m_size(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Static, so a test can work out the expected byte at an offset without the device. As 251
    // does not divide the usual block sizes, a block sent twice or left out shows: a shift of
    // 16384 bytes changes the value by 69 (modulo 251).
    static char byteAt(qint64 offset) { return char(offset % 251); }

    qint64 size() const override { return m_size; }
    // readData is not told a position, so m_offset has to follow QIODevice's own. Without this
    // override, a read after a rewind would carry on from the old offset.
    bool seek(qint64 position) override
    {
        m_offset = position;
        return QIODevice::seek(position);
    }
    qint64 largestRead() const { return m_largestRead; }

protected:
    // The request is cut to what is left, so the last read may be short, and a read at the end
    // copies nothing and returns 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_size - m_offset);
        for (qint64 i = 0; i < count; ++i)
            data[i] = byteAt(m_offset + i);
        m_offset += count;
        // Notes the bytes delivered, not those asked for: a reader with a huge buffer counts as
        // reading everything only if it really gets everything in one go.
        m_largestRead = std::max(m_largestRead, count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const qint64 m_size;
    qint64 m_offset = 0;
    qint64 m_largestRead = 0;
};

// Adds nothing to the shared fixture, which supplies the server, the settings, the clock and
// failureOf; it gives these tests their suite name.
class ProviderServices : public test::FakeProviderTest
{
};

TEST_F(ProviderServices, OpenAIStreamedChatSendsItsRequestAndHandsOnEveryChunk)
{
    // Covers the kinds of chunk a chat stream can hold: a role without content, text, empty text,
    // a finish reason, a usage chunk without choices, a keep-alive comment and the end marker. One
    // event is written by hand with CRLF line ends, which must be read like the others.
    server.enqueue(FakeReply::stream()
                       .sendEvent(R"({"id":"c1","choices":[{"index":0,"delta":{"role":"assistant"}}]})")
                       .sendEvent(delta("Hel"), {}, 2)
                       .sendEvent(delta(""))
                       .send("data: " + delta("lo") + "\r\n\r\n", 2)
                       .sendEvent(R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})")
                       .send(": keep-alive\n\n")
                       .sendEvent(R"({"choices":[],"usage":{"total_tokens":3}})")
                       .sendEvent("[DONE]"));
    const ChatCompletionRequest request{
        QStringLiteral("gpt-6-luna"),
        {ChatMessage{QStringLiteral("system"), QList{ChatContentPart::makeText(QStringLiteral("Be brief."))}},
         ChatMessage{QStringLiteral("user"),
                     QList{ChatContentPart::makeText(QStringLiteral("Hi")),
                           ChatContentPart::makeImageUrl(QStringLiteral("data:image/jpeg;base64,AAAA"),
                                                         QStringLiteral("auto"))}}}};
    Deltas deltas;
    test::runTask(ChatCompletionsService::openAI(settings).streamChat(
        request, chatTimeouts, [&](const std::optional<QString> &content) { deltas.append(content); }));

    // Six values for six JSON chunks. A chunk without content is handed on as nullopt, which
    // differs from the empty string of the third one; the keep-alive and [DONE] reach the callback
    // not at all.
    EXPECT_EQ(
        deltas,
        (Deltas{std::nullopt, QStringLiteral("Hel"), QString(""), QStringLiteral("lo"), std::nullopt, std::nullopt}));
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, FakeProviderSettings::path(ProviderId::OpenAI, "/v1/chat/completions"));
    expectKeyHeader(sent, "authorization", ProviderId::OpenAI, "Bearer ");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "text/event-stream");
    // This header carries the key for Anthropic; here the key may travel only in the authorization
    // header.
    EXPECT_FALSE(sent.headers.contains("x-api-key"));
    // The whole body is compared, so an extra member, such as one sent for an unset option, fails
    // the test as well.
    EXPECT_EQ(sent.json(), json(R"({"model":"gpt-6-luna","stream":true,"messages":[
        {"role":"system","content":[{"type":"text","text":"Be brief."}]},
        {"role":"user","content":[{"type":"text","text":"Hi"},
            {"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AAAA","detail":"auto"}}]}]})"));
}

TEST_F(ProviderServices, EachChatCompletionsProviderHasItsOwnPathAndKey)
{
    // One call per factory function. The service itself tells which provider it belongs to, so the
    // key and path expected below follow from provider().
    const struct
    {
        ChatCompletionsService service;
        QByteArray apiPath;
    } cases[] = {
        {ChatCompletionsService::openAI(settings), "/v1/chat/completions"},
        {ChatCompletionsService::deepSeek(settings), "/chat/completions"},
        {ChatCompletionsService::groq(settings), "/openai/v1/chat/completions"},
    };
    for (const auto &testCase : cases) {
        server.enqueue(FakeReply::stream().sendEvent(delta("ok")).sendEvent("[DONE]"));
        const ChatCompletionRequest request{QStringLiteral("model-x"),
                                            {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}};
        Deltas deltas;
        test::runTask(testCase.service.streamChat(request, standardTimeouts,
                                                  [&](const auto &content) { deltas.append(content); }));
        EXPECT_EQ(deltas, Deltas{QStringLiteral("ok")});
        // The server keeps the requests of the earlier rounds, so this round's request is the last
        // one.
        const RecordedRequest sent = server.requests().last();
        const ProviderId provider = testCase.service.provider();
        EXPECT_EQ(sent.path, FakeProviderSettings::path(provider, testCase.apiPath));
        expectKeyHeader(sent, "authorization", provider, "Bearer ");
        // Content given as a plain string is sent as a JSON string; the list of parts in the test
        // above is sent as an array.
        EXPECT_EQ(sent.json(),
                  json(R"({"model":"model-x","stream":true,"messages":[{"role":"user","content":"Hi"}]})"));
    }
}

TEST_F(ProviderServices, NonStreamedChatReadsTheFirstChoicesContent)
{
    // The text comes back untrimmed, and a second choice is ignored. A reply with no choices and
    // one whose content is null both give nullopt rather than an error.
    const struct
    {
        const char *reply;
        std::optional<QString> content;
    } cases[] = {
        {R"({"choices":[{"message":{"role":"assistant","content":"  Weekly sync \n"}},
                        {"message":{"content":"second"}}]})",
         QStringLiteral("  Weekly sync \n")},
        {R"({"choices":[]})", std::nullopt},
        {R"({"choices":[{"message":{"role":"assistant","content":null}}]})", std::nullopt},
    };
    for (const auto &testCase : cases) {
        server.enqueue(FakeReply::json(200, json(testCase.reply)));
        const ChatCompletionRequest request{QStringLiteral("gpt-6-luna"),
                                            {ChatMessage{QStringLiteral("user"), QStringLiteral("Name it")}}};
        EXPECT_EQ(test::runTask(ChatCompletionsService::openAI(settings).chat(request, standardTimeouts)),
                  testCase.content);
        const RecordedRequest sent = server.requests().last();
        // There is no "stream" member at all here, not one set to false.
        EXPECT_EQ(sent.json(), json(R"({"model":"gpt-6-luna","messages":[{"role":"user","content":"Name it"}]})"));
        EXPECT_EQ(sent.header("accept"), "application/json");
    }
}

TEST_F(ProviderServices, AnErrorObjectInAChatStreamIsAFailure)
{
    // The status is 200 and text has already arrived, so the failure can be seen only by looking
    // into the events.
    server.enqueue(FakeReply::stream()
                       .sendEvent(delta("Par"))
                       .sendEvent(R"({"error":{"message":"Rate limit reached","type":"rate_limit"}})"));
    Deltas deltas;
    const AppError error = failureOf(ChatCompletionsService::groq(settings).streamChat(
        {QStringLiteral("openai/gpt-oss-120b"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}},
        standardTimeouts, [&](const auto &content) { deltas.append(content); }));
    EXPECT_EQ(error.domain(), QStringLiteral("GroqService"));
    EXPECT_EQ(error.description(), QStringLiteral("Rate limit reached"));
    // Text delivered before the error is not taken back: the caller has it and gets the error as
    // well.
    EXPECT_EQ(deltas, Deltas{QStringLiteral("Par")});
}

TEST_F(ProviderServices, AnthropicStreamSendsItsRequestAndOnlyTextDeltasAreText)
{
    // Of the deltas only the two of type text_delta may reach the callback; the thinking and the
    // partial JSON must not be shown as answer text. The ping and the start and stop events give
    // nothing either.
    server.enqueue(
        FakeReply::stream()
            .sendEvent(R"({"type":"message_start","message":{"id":"m1","content":[]}})", "message_start")
            .sendEvent(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
                       "content_block_start")
            .sendEvent(R"({"type":"ping"})", "ping")
            .sendEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})",
                       "content_block_delta", 2)
            .sendEvent(R"({"type":"content_block_delta","index":1,"delta":{"type":"thinking_delta","thinking":"hm"}})",
                       "content_block_delta")
            .sendEvent(
                R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{"}})",
                "content_block_delta")
            // A server that leaves out the event line: the type comes from the data.
            .sendEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":" there"}})")
            .sendEvent(R"({"type":"content_block_stop","index":0})", "content_block_stop")
            .sendEvent(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})",
                       "message_delta")
            .sendEvent(R"({"type":"message_stop"})", "message_stop"));
    AnthropicRequest request;
    request.model = QStringLiteral("claude-sonnet-5-5");
    request.maxTokens = 8192;
    request.system = QStringLiteral("<system>Help.</system>");
    // Image and document are given as raw bytes and encoded by the service: the six bytes ff d8 6a
    // 70 65 67 are expected as "/9hqcGVn" in the body below.
    request.userContent = {AnthropicContentBlock::makeText(QStringLiteral("Look")),
                           AnthropicContentBlock::makeJpegImage(QByteArray("\xff\xd8jpeg")),
                           AnthropicContentBlock::makePdfDocument(QByteArray("%PDF-1.4"))};
    QStringList texts;
    test::runTask(AnthropicService(settings).streamMessages(request, standardTimeouts,
                                                            [&](const QString &text) { texts.append(text); }));

    EXPECT_EQ(texts, (QStringList{QStringLiteral("Hi"), QStringLiteral(" there")}));
    const RecordedRequest sent = server.requests().first();
    EXPECT_EQ(sent.path, FakeProviderSettings::path(ProviderId::Anthropic, "/v1/messages"));
    expectKeyHeader(sent, "x-api-key", ProviderId::Anthropic);
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    // The counterpart of the check for OpenAI: here the key goes in x-api-key and not in an
    // authorization header.
    EXPECT_FALSE(sent.headers.contains("authorization"));
    EXPECT_EQ(sent.json(), json(R"({"model":"claude-sonnet-5-5","max_tokens":8192,"stream":true,
        "system":"<system>Help.</system>",
        "messages":[{"role":"user","content":[
            {"type":"text","text":"Look"},
            {"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"/9hqcGVn"}},
            {"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBERi0xLjQ="}}]}]})"));
}

TEST_F(ProviderServices, AnAnthropicErrorEventFailsTheStream)
{
    // A message_stop follows the error, so a reader that merely waited for the end marker would
    // report success.
    server.enqueue(
        FakeReply::stream()
            .sendEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})",
                       "content_block_delta")
            .sendEvent(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", "error")
            .sendEvent(R"({"type":"message_stop"})", "message_stop"));
    AnthropicRequest request{QStringLiteral("claude-haiku-5-5"),
                             8192,
                             std::nullopt,
                             {AnthropicContentBlock::makeText(QStringLiteral("Hello"))}};
    QStringList texts;
    const AppError error = failureOf(AnthropicService(settings).streamMessages(
        request, standardTimeouts, [&](const QString &text) { texts.append(text); }));
    EXPECT_EQ(error.domain(), QStringLiteral("AnthropicService"));
    EXPECT_EQ(error.description(), QStringLiteral("Overloaded"));
    EXPECT_EQ(texts, QStringList{QStringLiteral("Hi")});
    // An unset system prompt is left out of the body, not sent as null or as an empty string.
    EXPECT_FALSE(server.requests().first().json().contains(QStringLiteral("system")));
}

TEST_F(ProviderServices, GeminiSendsTheSafetySettingsInOrderAndReadsTextParts)
{
    // A function call sits between the two texts and a second candidate follows: only the text
    // parts of the first candidate may be returned, as separate strings in their order.
    server.enqueue(FakeReply::json(200, json(R"({
        "candidates":[{"content":{"role":"model","parts":[{"text":"Part one. "},{"functionCall":{"name":"f"}},{"text":"Part two."}]}},
                      {"content":{"parts":[{"text":"other candidate"}]}}],
        "usageMetadata":{"promptTokenCount":12,"candidatesTokenCount":5,"totalTokenCount":17}})")));
    GeminiRequest request;
    request.model = QStringLiteral("gemini-3.8-flash");
    request.parts = {GeminiPart::makeText(QStringLiteral("<system>Assist.</system>")),
                     GeminiPart::makeText(QStringLiteral("Summarise")),
                     GeminiPart::makeInlineData(QStringLiteral("image/jpeg"), QByteArray("\xff\xd8jpeg"))};
    const GeminiReply reply = test::runTask(GeminiService(settings).generateContent(request, standardTimeouts));

    EXPECT_EQ(reply.textParts, (QStringList{QStringLiteral("Part one. "), QStringLiteral("Part two.")}));
    ASSERT_TRUE(reply.usage.has_value());
    EXPECT_EQ(reply.usage->promptTokenCount, 12);
    // The reply does not mention cached tokens; a missing count reads as 0 while the others keep
    // their values.
    EXPECT_EQ(reply.usage->cachedContentTokenCount, 0);
    EXPECT_EQ(reply.usage->candidatesTokenCount, 5);
    EXPECT_EQ(reply.usage->totalTokenCount, 17);
    const RecordedRequest sent = server.requests().first();
    EXPECT_EQ(sent.path,
              FakeProviderSettings::path(ProviderId::Gemini, "/v1beta/models/gemini-3.8-flash:generateContent"));
    expectKeyHeader(sent, "x-goog-api-key", ProviderId::Gemini);
    EXPECT_FALSE(sent.headers.contains("authorization"));
    // JSON arrays compare element by element, so this also fixes the order of the parts and of the
    // safety settings. The order of members within an object does not matter.
    EXPECT_EQ(sent.json(), json(R"({"contents":[{"parts":[
            {"text":"<system>Assist.</system>"},{"text":"Summarise"},
            {"inlineData":{"mimeType":"image/jpeg","data":"/9hqcGVn"}}]}],
        "safetySettings":[
            {"category":"HARM_CATEGORY_DANGEROUS_CONTENT","threshold":"BLOCK_NONE"},
            {"category":"HARM_CATEGORY_CIVIC_INTEGRITY","threshold":"BLOCK_NONE"},
            {"category":"HARM_CATEGORY_HARASSMENT","threshold":"BLOCK_NONE"},
            {"category":"HARM_CATEGORY_HATE_SPEECH","threshold":"BLOCK_NONE"},
            {"category":"HARM_CATEGORY_SEXUALLY_EXPLICIT","threshold":"BLOCK_NONE"}]})"));
}

TEST_F(ProviderServices, AGeminiReplyWithoutCandidatesIsAFailure)
{
    // Two ways to have no candidates: the list is missing and a block reason is given, or the list
    // is there but empty. The two calls below take these replies in this order.
    server.enqueue(FakeReply::json(200, json(R"({"promptFeedback":{"blockReason":"SAFETY"}})")));
    server.enqueue(FakeReply::json(200, json(R"({"candidates":[]})")));
    GeminiRequest request;
    request.model = QStringLiteral("gemini-3.8-flash");
    request.parts = {GeminiPart::makeText(QStringLiteral("Hi"))};

    const AppError blocked = failureOf(GeminiService(settings).generateContent(request, standardTimeouts));
    EXPECT_EQ(blocked.domain(), QStringLiteral("GeminiService"));
    EXPECT_EQ(blocked.description(), QStringLiteral("Gemini returned no answer (blocked: SAFETY)."));
    // With no block reason in the reply, the message ends without the bracketed part.
    EXPECT_EQ(failureOf(GeminiService(settings).generateContent(request, standardTimeouts)).description(),
              QStringLiteral("Gemini returned no answer."));
}

TEST_F(ProviderServices, AGeminiModelIdStaysOnePathSegment)
{
    // A candidate with no parts is an answer, though an empty one; only a reply without candidates
    // counts as a failure.
    server.enqueue(FakeReply::json(200, json(R"({"candidates":[{"content":{"parts":[]}}]})")));
    GeminiRequest request;
    request.model = QStringLiteral("../../admin?x=1");
    const GeminiReply reply = test::runTask(GeminiService(settings).generateContent(request, standardTimeouts));
    EXPECT_TRUE(reply.textParts.isEmpty());
    EXPECT_FALSE(reply.usage.has_value());
    // The slashes, the question mark and the equals sign of the id are percent-encoded, so it can
    // neither climb out of /models/ nor start a query. The colon before generateContent is part of
    // the path and stays as it is.
    EXPECT_EQ(server.requests().first().path,
              FakeProviderSettings::path(ProviderId::Gemini, "/v1beta/models/..%2F..%2Fadmin%3Fx%3D1:generateContent"));
}

TEST_F(ProviderServices, TranscriptionUploadsTheFileAsMultipartForm)
{
    // The first reply has an empty text, the second has none. The results must differ: an empty
    // string for the first, nullopt for the second.
    server.enqueue(FakeReply::json(200, json(R"({"text":"","language":"en","duration":1.5})")));
    server.enqueue(FakeReply::json(200, json(R"({"x_groq":{"id":"r1"}})")));
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty.
    TranscriptionRequest openAIRequest{bufferOf(QByteArray("\x00\x01m4a", 5)),
                                       QStringLiteral("rec-1.m4a"),
                                       QStringLiteral("gpt-transcribe"),
                                       QStringLiteral("json"),
                                       {QStringLiteral("word"), QStringLiteral("segment")}};
    EXPECT_EQ(test::runTask(TranscriptionService::openAI(settings).transcribe(openAIRequest, standardTimeouts)),
              QString(""));
    TranscriptionRequest groqRequest{
        bufferOf("m4a"), QStringLiteral("rec-2.m4a"), QStringLiteral("whisper-large-v3"), QStringLiteral("json"), {}};
    EXPECT_EQ(test::runTask(TranscriptionService::groq(settings).transcribe(groqRequest, standardTimeouts)),
              std::nullopt);

    const RecordedRequest openAI = server.requests().at(0);
    EXPECT_EQ(openAI.path, FakeProviderSettings::path(ProviderId::OpenAI, "/v1/audio/transcriptions"));
    expectKeyHeader(openAI, "authorization", ProviderId::OpenAI, "Bearer ");
    EXPECT_TRUE(openAI.header("content-type").startsWith("multipart/form-data; boundary="));
    const QList<test::MultipartPart> parts = openAI.multipartParts();
    // One file part and four fields: the model, the format and the two granularities, which are
    // sent as two parts of the same name.
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(parts[0].fileName, QStringLiteral("rec-1.m4a"));
    EXPECT_EQ(parts[0].contentType, "audio/mp4");
    EXPECT_EQ(parts[0].body, QByteArray("\x00\x01m4a", 5));
    const QList<QPair<QString, QByteArray>> fields{{QStringLiteral("model"), "gpt-transcribe"},
                                                   {QStringLiteral("response_format"), "json"},
                                                   {QStringLiteral("timestamp_granularities[]"), "word"},
                                                   {QStringLiteral("timestamp_granularities[]"), "segment"}};
    // Part 0 is the file, so field i is found in part i + 1.
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(parts[i + 1].name, fields[i].first);
        EXPECT_EQ(parts[i + 1].body, fields[i].second);
    }

    const RecordedRequest groq = server.requests().at(1);
    EXPECT_EQ(groq.path, FakeProviderSettings::path(ProviderId::Groq, "/openai/v1/audio/transcriptions"));
    expectKeyHeader(groq, "authorization", ProviderId::Groq, "Bearer ");
    QStringList groqFields;
    for (const test::MultipartPart &part : groq.multipartParts())
        groqFields.append(part.name);
    // An empty list of granularities adds no part, not even an empty one.
    EXPECT_EQ(groqFields,
              (QStringList{QStringLiteral("file"), QStringLiteral("model"), QStringLiteral("response_format")}));
}

TEST_F(ProviderServices, LargeAudioIsStreamedFromItsDeviceNotReadWhole)
{
    constexpr qint64 size = 50 * 1024 * 1024;
    server.enqueue(FakeReply::json(200, json(R"({"text":"long"})")));
    // Kept in a shared pointer of its own type, so that largestRead() can still be asked after the
    // request has used the device.
    auto audio = std::make_shared<GeneratedDevice>(size);
    const TranscriptionRequest request{
        audio, QStringLiteral("long.m4a"), QStringLiteral("whisper-large-v3"), QStringLiteral("json"), {}};

    EXPECT_EQ(test::runTask(TranscriptionService::groq(settings).transcribe(request, standardTimeouts)),
              QString("long"));

    // Reading the 50 MiB body whole would show up as one read of 52428800 bytes; a read may be at
    // most 1 MiB.
    EXPECT_LE(audio->largestRead(), 1024 * 1024);
    const QByteArray sent = server.requests().first().multipartParts().first().body;
    // Stops the test on a wrong size, as the offsets below would otherwise reach past the end.
    ASSERT_EQ(sent.size(), size);
    // Samples the first byte, one just past the middle and the last. By byteAt they are 0, 218 and
    // 170, so a body that was cut, shifted or started late is noticed without comparing all of it.
    for (qint64 offset : {qint64(0), size / 2 + 7, size - 1})
        EXPECT_EQ(sent[offset], GeneratedDevice::byteAt(offset)) << offset;
}

TEST_F(ProviderServices, UnsuccessfulStatusesCarryTheStatusAndTheBody)
{
    const int statuses[] = {400, 401, 404, 413, 429, 500, 503};
    for (int status : statuses) {
        const QByteArray body = R"({"error":{"message":"refused with )" + QByteArray::number(status) + R"("}})";
        server.enqueue(FakeReply::body(status, body));
        // Caught by its exact type, as a plain AppError would not do here. Any other exception
        // leaves the test body, and GoogleTest reports it as a failure.
        try {
            // The callback itself reports a failure, since the body of an error status must not be
            // read as stream events.
            test::runTask(ChatCompletionsService::groq(settings).streamChat(
                {QStringLiteral("qwen/qwen3.8-27b"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}},
                standardTimeouts, [](const auto &) { ADD_FAILURE() << "an error body was taken for a stream"; }));
            ADD_FAILURE() << "status " << status << " was taken for success";
        } catch (const HttpStatusError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("GroqService"));
            EXPECT_EQ(error.status(), status);
            EXPECT_EQ(error.code(), status);
            // For an error status the description is the body as it came, JSON included; an error
            // event inside a stream gives only its message.
            EXPECT_EQ(error.description(), QString::fromUtf8(body));
        }
    }
}

TEST_F(ProviderServices, ARefusalOfAnUploadCarriesStatus413)
{
    // The body is plain text, which must reach the description just as a JSON body does.
    server.enqueue(FakeReply::body(413, "request entity too large", "text/plain"));
    const AppError error =
        failureOf(TranscriptionService::openAI(settings).transcribe({bufferOf(QByteArray(64 * 1024, 'a')),
                                                                     QStringLiteral("big.m4a"),
                                                                     QStringLiteral("gpt-transcribe"),
                                                                     QStringLiteral("json"),
                                                                     {}},
                                                                    standardTimeouts));
    EXPECT_EQ(error.code(), 413);
    EXPECT_EQ(error.description(), QStringLiteral("request entity too large"));
}

TEST_F(ProviderServices, RedirectsAreNotFollowed)
{
    // The target is on the same fake server, so a client that followed the redirect would be
    // noticed there.
    server.enqueue(
        FakeReply::body(307, "", "text/plain").withHeader("Location", server.serviceUrl().toLatin1() + "/elsewhere"));
    // If the redirect were followed, this reply would turn the call into a success, and the
    // request count below would be 2.
    server.setFallbackReply(FakeReply::json(200, json(R"({"text":"should not be reached"})")));
    const AppError error = failureOf(TranscriptionService::groq(settings).transcribe(
        {bufferOf("a"), QStringLiteral("a.m4a"), QStringLiteral("whisper-large-v3"), QStringLiteral("json"), {}},
        standardTimeouts));
    EXPECT_EQ(error.code(), 307);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ProviderServices, AKeyEchoedByTheProviderIsRemovedFromTheError)
{
    const QByteArray key = FakeProviderSettings::key(ProviderId::OpenAI).toLatin1();
    // The key is placed within a sentence, so the test can see that only the key is replaced and
    // the words around it stay.
    server.enqueue(FakeReply::body(401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"("}})"));
    const AppError error = failureOf(ChatCompletionsService::openAI(settings).chat(
        {QStringLiteral("gpt-6-luna"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}}, standardTimeouts));
    EXPECT_EQ(error.code(), 401);
    EXPECT_FALSE(error.description().contains(QString::fromLatin1(key))) << "the key reached the error text";
    EXPECT_TRUE(error.description().contains(QStringLiteral("Incorrect API key provided: [key removed]")));
}

TEST_F(ProviderServices, AProviderWithoutConfigurationFailsBeforeSending)
{
    ProviderSettings partial;
    // OpenAI alone is configured, with a working address. The Gemini call must fail on the missing
    // entry and not fall back to the service that is there.
    partial.set(ProviderId::OpenAI, FakeProviderSettings::key(ProviderId::OpenAI), server.serviceUrl());
    const AppError error = failureOf(GeminiService(partial).generateContent(GeminiRequest{}, standardTimeouts));
    EXPECT_EQ(error.domain(), QStringLiteral("ProviderSettings"));
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("No service is configured for Gemini:")));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ProviderServices, AStreamDroppedPartWayIsAFailure)
{
    // The second event breaks off inside its JSON before the connection is dropped, so the caller
    // may get the first delta but nothing made from the fragment.
    server.enqueue(FakeReply::stream().sendEvent(delta("Hel")).send("data: {\"choi", 2).thenDrop());
    Deltas deltas;
    const AppError error = failureOf(ChatCompletionsService::deepSeek(settings).streamChat(
        {QStringLiteral("deepseek-flash"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}},
        standardTimeouts, [&](const auto &content) { deltas.append(content); }));
    EXPECT_EQ(error.domain(), QStringLiteral("DeepSeekService"));
    // A failure that does not come from an HTTP error status has the code -1.
    EXPECT_EQ(error.code(), -1);
    EXPECT_EQ(deltas, Deltas{QStringLiteral("Hel")});
}

// A connection closed cleanly between two events looks like a finished
// reply; only the end marker tells them apart.
TEST_F(ProviderServices, AStreamWithoutItsEndMarkerIsUnfinished)
{
    // One reply per protocol, both cut after a complete event: the chat stream lacks [DONE], the
    // Anthropic stream lacks message_stop.
    server.enqueue(FakeReply::stream().sendEvent(delta("Hel")));
    server.enqueue(
        FakeReply::stream().sendEvent(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}})"));
    const AppError chat = failureOf(ChatCompletionsService::openAI(settings).streamChat(
        {QStringLiteral("gpt-6-luna"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}}, standardTimeouts,
        [](const auto &) {}));
    EXPECT_EQ(chat.description(), QStringLiteral("The reply of OpenAI ended before it was complete."));
    const AppError messages = failureOf(AnthropicService(settings).streamMessages(
        {QStringLiteral("claude-haiku-5-5"), 8192, std::nullopt, {}}, standardTimeouts, [](const QString &) {}));
    EXPECT_EQ(messages.description(), QStringLiteral("The reply of Anthropic ended before it was complete."));
}

// The wait is measured on the environment's clock: a manual clock here, so
// a 60 s stall takes no real time.
TEST_F(ProviderServices, AStreamThatStallsTimesOutAfterTheWaitWithoutData)
{
    server.enqueue(FakeReply::stream().sendEvent(delta("Hel")).thenStall());
    Deltas deltas;
    // Started without waiting for its end; the call could not end by itself, since the clock moves
    // only when the test moves it.
    auto call = start(ChatCompletionsService::openAI(settings).streamChat(
        {QStringLiteral("gpt-6-luna"), {ChatMessage{QStringLiteral("user"), QStringLiteral("Hi")}}}, chatTimeouts,
        [&](const auto &content) { deltas.append(content); }));
    // The wait restarts when data arrives, so the clock may move only after the first delta is in.
    // Otherwise the 89 s and 90 s below would be counted from an unclear moment.
    ASSERT_TRUE(test::processEventsUntil([&] { return !deltas.isEmpty(); }));

    clock().advance(89s);
    // The condition is never true, so this just lets the event loop run for a short while: a
    // timeout that came too early gets the chance to end the call before the check.
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_FALSE(call.isFinished());
    // 89 s and 1 s make 90 s, the wait in chatTimeouts.
    clock().advance(1s);
    try {
        call.result();
        ADD_FAILURE() << "a stalled stream ended as a success";
    } catch (const AppError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("OpenAIService"));
        EXPECT_EQ(error.code(), -1);
        EXPECT_EQ(error.description(), QStringLiteral("OpenAI sent nothing for 90 s; the request was stopped."));
    }
}

TEST_F(ProviderServices, EveryArrivingByteRestartsTheWait)
{
    // The second event is held back until the test releases "more", so the test decides at which
    // clock time it arrives.
    server.enqueue(FakeReply::stream()
                       .sendEvent(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}})")
                       .waitFor(QStringLiteral("more"))
                       .sendEvent(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"b"}})")
                       .thenStall());
    QStringList texts;
    auto call = start(
        AnthropicService(settings).streamMessages({QStringLiteral("claude-haiku-5-5"), 8192, std::nullopt, {}},
                                                  standardTimeouts, [&](const QString &text) { texts.append(text); }));
    ASSERT_TRUE(test::processEventsUntil([&] { return texts.size() == 1; }));
    clock().advance(50s);
    server.release(QStringLiteral("more"));
    ASSERT_TRUE(test::processEventsUntil([&] { return texts.size() == 2; }));
    // 100 s have now passed since the start, more than the 60 s wait, but only 50 s since the
    // second event, so the call must still be running.
    clock().advance(50s);
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_FALSE(call.isFinished()) << "the wait was not restarted by the second event";
    // Now 60 s have passed since the second event. The 10 minute limit is far off at 110 s, so it
    // is the wait without data that ends the call.
    clock().advance(10s);
    EXPECT_THROW(call.result(), AppError);
}

TEST_F(ProviderServices, AServerThatNeverAnswersTimesOutAfterAnInjectedWait)
{
    server.enqueue(FakeReply::silence());
    auto call = start(TranscriptionService::groq(settings).transcribe(
        {bufferOf("a"), QStringLiteral("a.m4a"), QStringLiteral("whisper-large-v3"), QStringLiteral("json"), {}},
        CallTimeouts{250ms, 10min}));
    // The request has to be at the server before the clock moves, so that it is the silence after
    // it that is timed.
    ASSERT_TRUE(server.waitForRequests(1));
    clock().advance(250ms);
    try {
        call.result();
        ADD_FAILURE() << "a silent server ended as a success";
    } catch (const AppError &error) {
        // A wait that is not a whole number of seconds is written as a decimal: 250 ms becomes
        // 0.25 s.
        EXPECT_EQ(error.description(), QStringLiteral("Groq sent nothing for 0.25 s; the request was stopped."));
    }
}

} // namespace
} // namespace quorvel
