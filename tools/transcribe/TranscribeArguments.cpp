/*
 * Turns the transcribe command line into a result object and words the messages for unusable
 * input. parse() returns at the first mistake or help request, leaving later fields at their
 * defaults, so a caller checks helpRequested() and error() before the rest. It neither prints,
 * exits nor touches the disk; audioFileProblem() is the separate step that looks at the file.
 */
#include "TranscribeArguments.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace quorvel::tools {

TranscribeArguments TranscribeArguments::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Transcribes an audio file with the on-device speech engine."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The audio file to transcribe."));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("The model name (default: the best model present)."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption threads(
        QStringLiteral("threads"), QStringLiteral("Threads to use, 1 to %1 (default: all cores).").arg(maximumThreads),
        QStringLiteral("N"));
    parser.addOption(model);
    parser.addOption(threads);

    TranscribeArguments result;
    // Taken once the options are added, so they are listed, and before the first return, so a
    // failed result carries it too.
    result.m_helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        result.m_error = parser.errorText();
        return result;
    }
    // Comes before the file count, or a lone --help would be reported as a missing file.
    if (parser.isSet(help)) {
        result.m_helpRequested = true;
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        result.m_error = files.isEmpty() ? QStringLiteral("Give the audio file to transcribe.")
                                         : QStringLiteral("Give one audio file, not %1.").arg(files.size());
        return result;
    }
    result.m_audioFile = files.constFirst();
    if (parser.isSet(model))
        result.m_modelName = parser.value(model);
    if (parser.isSet(threads)) {
        bool isNumber = false;
        const int count = parser.value(threads).toInt(&isNumber);
        // toInt() yields 0 and clears isNumber for text such as "2.5"; 0 and 257 parse but fall
        // outside the range.
        if (!isNumber || count < 1 || count > maximumThreads) {
            result.m_error = QStringLiteral("--threads takes a whole number from 1 to %1, not \"%2\".")
                                 .arg(maximumThreads)
                                 .arg(parser.value(threads));
            return result;
        }
        result.m_threadCount = count;
    }
    return result;
}

QString TranscribeArguments::audioFileProblem(const QString &path)
{
    const QFileInfo file(path);
    // Existence is tested first because a missing file is also unreadable and would be blamed on
    // permissions.
    if (!file.exists())
        return QStringLiteral("%1: no such file.").arg(path);
    if (file.isDir())
        return QStringLiteral("%1 is a directory, not an audio file.").arg(path);
    if (!file.isReadable())
        return QStringLiteral("%1 cannot be read (no permission).").arg(path);
    return {};
}

QString TranscribeArguments::missingModelMessage(const QString &modelName, const QString &modelsFolder)
{
    // The two-argument arg() substitutes in one pass, so a "%2" inside the model name stays as
    // typed.
    return QStringLiteral("Speech model \"%1\" is not installed in %2. Set QUORVEL_MODELS_DIR to the folder that "
                          "holds the models, or install them there with scripts/setup-model.sh.")
        .arg(modelName, modelsFolder);
}

} // namespace quorvel::tools
