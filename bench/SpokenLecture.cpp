/*
 * Synthesises one short paragraph into a temporary file, then has sox loop that file to the
 * requested length, so the synthesis work stays the same however long the result is.
 */
#include "SpokenLecture.h"

#include <QProcess>
#include <QTemporaryDir>

namespace quorvel::bench {

namespace {

// Spoken, with the one-second pause, this must last at least 10 seconds: the repeat count below
// relies on it.
const char *const paragraph =
    "Good morning everyone, and welcome to the third lecture of the course. "
    "Today we look at how cities grew during the industrial revolution, and why so many people left the countryside. "
    "Factories needed workers, and the new railways made it possible to move goods and people quickly. "
    "Housing was crowded, water was often unsafe, and diseases spread fast in the poorer districts. "
    "Reformers collected numbers about health and work, and slowly the laws began to change.";

} // namespace

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // A tool that cannot start or outlasts the 20 minutes makes the wait return false.
    process.start(program, arguments);
    // Long recordings take minutes to encode.
    return process.waitForFinished(1200000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writeSpokenLecture(const QString &path, double seconds)
{
    const QTemporaryDir folder;
    const QString once = folder.filePath(QStringLiteral("once.wav"));
    if (!runTool(
            QStringLiteral("espeak-ng"),
            {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("-w"), once, QString::fromLatin1(paragraph)}))
        qFatal("espeak-ng failed");
    // Effects apply in order: pad, repeat, trim. Repeats come on top of the first play, so 3600
    // seconds gives 361 plays, and trim cuts the excess.
    if (!runTool(QStringLiteral("sox"),
                 {once, QStringLiteral("-r"), QStringLiteral("16000"), path, QStringLiteral("pad"), QStringLiteral("0"),
                  QStringLiteral("1"), QStringLiteral("repeat"), QString::number(int(seconds / 10)),
                  QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds)}))
        qFatal("sox failed");
}

} // namespace quorvel::bench
