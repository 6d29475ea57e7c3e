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

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printModels()
{
    for (const AIModelInfo &model : ModelPreferenceManager::catalogue())
        print(QStringLiteral("%1\t%2\n").arg(model.id, model.name));
}

// The catalogue entry of `modelId`; throws for an id the catalogue does not hold.
AIModelInfo catalogueModel(const QString &modelId)
{
    for (const AIModelInfo &model : ModelPreferenceManager::catalogue()) {
        if (model.id == modelId)
            return model;
    }
    throw AppError(QStringLiteral("ask"), -1,
                   QStringLiteral("%1 is not a catalogue model (see ask --list-models).").arg(modelId));
}

QCoro::Task<> streamFromOpenAIClient(const QString &modelId, const QString &prompt)
{
    std::optional<AppError> failure;
    co_await OpenAIAPI().streamChat(
        modelId, prompt, {}, print, [] {}, [&failure](const AppError &error) { failure = error; });
    if (failure)
        throw *failure;
}

QCoro::Task<> askModel(QString modelId, QString prompt)
{
    const AIModelInfo model = catalogueModel(modelId);
    const auto wait = ProviderRequests::standardWait;
    switch (chatRouteForModelId(model.id)) {
    case ChatRoute::Anthropic:
        co_await AnthropicAPI().chatWithImages(model.id, prompt, {}, print);
        break;
    case ChatRoute::Gemini: {
        const GeminiReply reply =
            co_await GeminiAPI().geminiService().generateContent(ProviderRequests::gemini(model.id, prompt, {}), wait);
        print(reply.textParts.join(QString()));
        break;
    }
    case ChatRoute::Groq:
        co_await GroqAPI().groqService().streamChat(ProviderRequests::groqChat(model.id, prompt), wait,
                                                    [](const std::optional<QString> &content) { print(content.value_or(QString())); });
        break;
    case ChatRoute::OpenAIClient:
        co_await streamFromOpenAIClient(model.id, prompt);
        break;
    }
    print(QStringLiteral("\n"));
}

QCoro::Task<> transcribe(QString audioFile, QString model)
{
    // (Not a conditional expression: GCC 12 mishandles co_await inside one.)
    QString transcript;
    if (model == QLatin1String("gpt-transcribe"))
        transcript = co_await OpenAIAPI().transcribeAudio(audioFile);
    else
        transcript = co_await GroqAPI().transcribeAudio(audioFile, model);
    print(transcript + QStringLiteral("\n"));
}

QCoro::Task<> run(QCoro::Task<> work)
{
    int exitCode = 0;
    try {
        co_await std::move(work);
    } catch (const AppError &error) {
        std::fprintf(stderr, "ask: %s (%s, code %d)\n", qPrintable(error.description()), qPrintable(error.domain()),
                     error.code());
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
    QCoreApplication::setApplicationName(AppInfo().productName());
    Environment::install(Environment::makeDefault(AppInfo()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one prompt or one audio file through the AI providers."));
    parser.addHelpOption();
    const QCommandLineOption modelOption(QStringLiteral("model"),
                                         QStringLiteral("The model id (default: the selected model, or gpt-transcribe)."),
                                         QStringLiteral("id"));
    const QCommandLineOption transcribeOption(QStringLiteral("transcribe"), QStringLiteral("Transcribe this audio file."),
                                              QStringLiteral("file"));
    const QCommandLineOption listOption(QStringLiteral("list-models"), QStringLiteral("List the catalogue models."));
    parser.addOptions({modelOption, transcribeOption, listOption});
    parser.addPositionalArgument(QStringLiteral("prompt"), QStringLiteral("The prompt to send."));
    parser.process(app);

    if (parser.isSet(listOption)) {
        printModels();
        return 0;
    }
    const QString prompt = parser.positionalArguments().join(QLatin1Char(' '));
    if (!parser.isSet(transcribeOption) && prompt.isEmpty())
        parser.showHelp(1);

    QTimer::singleShot(0, [&] {
        if (parser.isSet(transcribeOption))
            detached(run(transcribe(parser.value(transcribeOption),
                                    parser.isSet(modelOption) ? parser.value(modelOption) : QStringLiteral("gpt-transcribe"))),
                     QStringLiteral("ask"));
        else
            detached(run(askModel(parser.isSet(modelOption) ? parser.value(modelOption)
                                                            : ModelPreferenceManager::shared().selectedModelId(),
                                  prompt)),
                     QStringLiteral("ask"));
    });
    return QCoreApplication::exec();
}
