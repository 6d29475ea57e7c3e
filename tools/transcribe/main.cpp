// Developer tool: transcribes an audio file with the on-device engine and
// prints the transcript and the time taken.
//
//   transcribe FILE [--model NAME] [--threads N]
//
// The model comes from the models folder (QUORVEL_MODELS_DIR, or the
// application's data folder).

#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/AppInfo.h"
#include "platform/system/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quorvel;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Transcribes an audio file with the on-device speech engine."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The audio file to transcribe."));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("The model name (default: the best model present)."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption threads(QStringLiteral("threads"), QStringLiteral("Threads to use (default: all cores)."),
                                     QStringLiteral("N"));
    parser.addOption(model);
    parser.addOption(threads);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QString modelsFolder = Paths::fromEnvironment(AppInfo::fromExecutableName(QStringLiteral("quorvel")).applicationId())
                                     .modelsFolder();
    try {
        const QString name = parser.isSet(model) ? parser.value(model) : SpeechEngine::recommendedModel(modelsFolder);
        QElapsedTimer timer;
        timer.start();
        const auto engine = SpeechEngine::load(modelsFolder, name);
        if (parser.isSet(threads))
            engine->setThreadCount(parser.value(threads).toInt());
        const qint64 loaded = timer.elapsed();
        const auto samples = SpeechEngine::loadAudioSamples(parser.positionalArguments().first());
        const qint64 decoded = timer.elapsed();
        const auto results = engine->transcribe(samples);
        const double seconds = double(timer.elapsed() - decoded) / 1000.0;
        const double audioSeconds = double(samples.size()) / SpeechEngine::sampleRate;
        std::printf("%s\n", qPrintable(SpeechEngine::merge(results).text));
        std::fprintf(stderr,
                     "model %s, %d threads: load %.2f s, audio decoding %.2f s, transcription %.2f s for %.1f s of "
                     "audio (real-time factor %.3f), %zu windows with speech\n",
                     qPrintable(name), engine->threadCount(), double(loaded) / 1000.0,
                     double(decoded - loaded) / 1000.0, seconds, audioSeconds,
                     audioSeconds > 0 ? seconds / audioSeconds : 0.0, results.size());
    } catch (const AppError &error) {
        std::fprintf(stderr, "transcribe: %s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}
