// Developer tool: transcribes an audio file with the on-device engine and
// prints the transcript and the time taken. A file without audio is an
// error, not an empty transcript.
//
//   transcribe FILE [--model NAME] [--threads N]
//
// The model comes from the models folder (QUORVEL_MODELS_DIR, or the
// application's data folder).

#include "TranscribeArguments.h"

#include "platform/speech/SpeechEngine.h"
#include "platform/system/AppError.h"
#include "platform/system/AppInfo.h"
#include "platform/system/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quorvel;
using tools::TranscribeArguments;

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "transcribe: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const TranscribeArguments arguments = TranscribeArguments::parse(app.arguments());
    if (arguments.helpRequested()) {
        std::printf("%s", qPrintable(arguments.helpText()));
        return 0;
    }
    if (!arguments.error().isEmpty()) {
        std::fprintf(stderr, "transcribe: %s\n\n%s", qPrintable(arguments.error()), qPrintable(arguments.helpText()));
        return 2;
    }
    if (const QString problem = TranscribeArguments::audioFileProblem(arguments.audioFile()); !problem.isEmpty())
        return fail(problem);

    const QString modelsFolder =
        Paths::fromEnvironment(AppInfo::fromExecutableName(QStringLiteral("quorvel")).applicationId()).modelsFolder();
    const QString name = arguments.modelName().value_or(SpeechEngine::recommendedModel(modelsFolder));
    if (!SpeechEngine::availableModels(modelsFolder).contains(name))
        return fail(TranscribeArguments::missingModelMessage(name, modelsFolder));
    try {
        QElapsedTimer timer;
        timer.start();
        // The audio first: a file without any ("no audio in <file name>")
        // is reported before a model is mapped.
        const auto samples = SpeechEngine::loadAudioSamples(arguments.audioFile());
        const qint64 decoded = timer.elapsed();
        const auto engine = SpeechEngine::load(modelsFolder, name);
        if (arguments.threadCount())
            engine->setThreadCount(*arguments.threadCount());
        const qint64 loaded = timer.elapsed();
        const auto results = engine->transcribe(samples);
        const double seconds = double(timer.elapsed() - loaded) / 1000.0;
        const double audioSeconds = double(samples.size()) / SpeechEngine::sampleRate;
        std::printf("%s\n", qPrintable(SpeechEngine::merge(results).text));
        std::fprintf(stderr,
                     "model %s, %d threads: load %.2f s, audio decoding %.2f s, transcription %.2f s for %.1f s of "
                     "audio (real-time factor %.3f), %zu windows with speech\n",
                     qPrintable(name), engine->threadCount(), double(loaded - decoded) / 1000.0,
                     double(decoded) / 1000.0, seconds, audioSeconds, seconds / audioSeconds, results.size());
    } catch (const AppError &error) {
        return fail(error.description());
    }
    return 0;
}
