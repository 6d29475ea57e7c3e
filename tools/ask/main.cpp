// ask: sends one prompt to a catalogue model, or one audio file to a
// transcription model, with the configured provider settings, and prints the
// reply as it arrives. A developer tool for trying the provider layer against
// real services, a key proxy or a local server.
//
//   ask [--model <catalogue model id>] <prompt>
//   ask --transcribe <audio file> [--model gpt-transcribe|whisper-large-v3|whisper-large-v3-turbo]
//   ask --list-models

#include "ai/AnthropicAPI.h"
#include "ai/ChatRoute.h"
#include "ai/GeminiAPI.h"
#include "ai/GroqAPI.h"
#include "ai/ModelPreferenceManager.h"
#include "ai/OpenAIAPI.h"
#include "ai/ProviderRequests.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

// Writes UTF-8 whatever the locale's encoding is. It also serves as the piece handler of the
// Anthropic and OpenAI streams.
void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    // Pieces of a reply rarely end in a newline, so without the flush they would sit in the buffer
    // instead of showing as they arrive.
    std::fflush(stdout);
}

// One model a line, id and name separated by a tab; the id is the value --model takes.
void printModels()
{
    for (const AIModelInfo &model : ModelPreferenceManager::catalogue())
        print(QStringLiteral("%1\t%2\n").arg(model.id, model.name));
}

// The end of a streamed reply needs nothing more: its pieces are printed.
void endOfReply() { }

// Prints each chunk's content as it arrives.
ChatCompletionsService::DeltaHandler printContent()
{
    // A chunk without content prints as an empty string, so it leaves no trace in the output.
    return [](const std::optional<QString> &content) { print(content.value_or(QString())); };
}

// The handler shares ownership of the slot with the coroutine that reads it, so the slot lives
// until both are done. A second error would replace the first.
OpenAIAPI::ErrorHandler keepFailure(std::shared_ptr<std::optional<AppError>> failure)
{
    return [failure = std::move(failure)](const AppError &error) { *failure = error; };
}

// The keys and addresses of the providers' file and the environment.
ProviderSettings configuredSettings()
{
    return ProviderSettings::read(ProviderSettings::defaultConfigFilePath(), QProcessEnvironment::systemEnvironment());
}

// The OpenAI client reports errors to a handler, so this turns a kept error into an exception,
// which run() treats like a failure of the other providers. The reference parameters stay valid
// because askModel awaits this task while its own frame holds the strings.
QCoro::Task<> streamFromOpenAIClient(const QString &modelId, const QString &prompt)
{
    const auto failure = std::make_shared<std::optional<AppError>>();
    auto streaming =
        OpenAIAPI(configuredSettings()).streamChat(modelId, prompt, {}, print, endOfReply, keepFailure(failure));
    co_await std::move(streaming);
    // Read only after the await, since the handler fills the slot while the stream runs.
    if (*failure)
        throw **failure;
}

// The strings are taken by value so that the coroutine's frame owns them: the temporaries main
// passes are gone once its statement ends, while this may still be suspended.
QCoro::Task<> askModel(QString modelId, QString prompt)
{
    const auto timeouts = ProviderRequests::standardTimeouts;
    switch (chatRouteForModelId(modelId)) {
    case ProviderId::Anthropic: {
        auto streaming = AnthropicAPI(configuredSettings()).chatWithImages(modelId, prompt, {}, print);
        co_await std::move(streaming);
        break;
    }
    // This reply comes whole, so its text parts are joined and printed once instead of piece by
    // piece.
    case ProviderId::Gemini: {
        auto generating = GeminiAPI(configuredSettings())
                              .geminiService()
                              .generateContent(ProviderRequests::gemini(modelId, prompt, {}), timeouts);
        const GeminiReply reply = co_await std::move(generating);
        print(reply.textParts.join(QString()));
        break;
    }
    case ProviderId::Groq: {
        auto streaming = GroqAPI(configuredSettings())
                             .groqService()
                             .streamChat(ProviderRequests::groqChat(modelId, prompt), timeouts, printContent());
        co_await std::move(streaming);
        break;
    }
    // Both providers go through the OpenAI client, the only route here that needs its errors
    // rethrown.
    case ProviderId::OpenAI:
    case ProviderId::DeepSeek: {
        auto streaming = streamFromOpenAIClient(modelId, prompt);
        co_await std::move(streaming);
        break;
    }
    }
    // Ends the last line of the reply; an exception above skips it.
    print(QStringLiteral("\n"));
}

// Only the exact id gpt-transcribe goes to OpenAI. Any other value, such as whisper-large-v3 or a
// mistyped name, is passed to Groq as given.
QCoro::Task<> transcribe(QString audioFile, QString model)
{
    QString transcript;
    if (model == QLatin1String("gpt-transcribe")) {
        auto transcribing = OpenAIAPI(configuredSettings()).transcribeAudio(audioFile);
        transcript = co_await std::move(transcribing);
    } else {
        auto transcribing = GroqAPI(configuredSettings()).transcribeAudio(audioFile, model);
        transcript = co_await std::move(transcribing);
    }
    print(transcript + QStringLiteral("\n"));
}

// Awaits the work and ends the event loop with its result: 0 when it completes, 1 after an
// AppError. The error goes to stderr, so stdout carries nothing but the reply.
QCoro::Task<> run(QCoro::Task<> work)
{
    int exitCode = 0;
    try {
        co_await std::move(work);
    } catch (const AppError &error) {
        std::fprintf(stderr, "ask: %s\n", qPrintable(error.description()));
        exitCode = 1;
    }
    QCoreApplication::exit(exitCode);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The same preferences as the meeting edition, for the selected model.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmont"));
    // The organization and application names decide where default QSettings are kept, so they are
    // set before ModelPreferenceManager is constructed below.
    QCoreApplication::setApplicationName(AppInfo().productName());
    Environment::install(Environment::makeDefault(AppInfo()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one prompt or one audio file through the AI providers."));
    parser.addHelpOption();
    const QCommandLineOption modelOption(
        QStringLiteral("model"), QStringLiteral("The model id (default: the selected model, or gpt-transcribe)."),
        QStringLiteral("id"));
    const QCommandLineOption transcribeOption(QStringLiteral("transcribe"),
                                              QStringLiteral("Transcribe this audio file."), QStringLiteral("file"));
    const QCommandLineOption listOption(QStringLiteral("list-models"), QStringLiteral("List the catalogue models."));
    parser.addOptions({modelOption, transcribeOption, listOption});
    parser.addPositionalArgument(QStringLiteral("prompt"), QStringLiteral("The prompt to send."));
    // Prints a message and ends the program itself on --help or an unknown option, so the code
    // below sees only options that parsed.
    parser.process(app);

    // Answered before the prompt check and without an event loop, so it needs no prompt and takes
    // precedence over --transcribe.
    if (parser.isSet(listOption)) {
        printModels();
        return 0;
    }
    // Unquoted words form one prompt: ask Name three rivers sends "Name three rivers".
    const QString prompt = parser.positionalArguments().join(QLatin1Char(' '));
    // A transcription needs no prompt, and one given with it is not used. showHelp ends the
    // process with code 1 and does not return.
    if (!parser.isSet(transcribeOption) && prompt.isEmpty())
        parser.showHelp(1);

    // Deferred until exec() is running, because the work may finish at once and
    // QCoreApplication::exit has no effect before the loop starts. The captured references hold
    // because main stays in exec() meanwhile.
    QTimer::singleShot(0, [&] {
        if (parser.isSet(transcribeOption))
            detached(run(transcribe(parser.value(transcribeOption),
                                    parser.isSet(modelOption) ? parser.value(modelOption)
                                                              : QStringLiteral("gpt-transcribe"))),
                     QStringLiteral("ask"));
        else
            detached(run(askModel(parser.isSet(modelOption) ? parser.value(modelOption)
                                                            : ModelPreferenceManager().selectedModelId(),
                                  prompt)),
                     QStringLiteral("ask"));
    });
    // Returns the code run() passed to exit, which becomes the program's own.
    return QCoreApplication::exec();
}
