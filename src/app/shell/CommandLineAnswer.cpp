/*
 * Looks through the arguments for a help or version switch and builds the text to print, or
 * returns nothing so that the window opens. The text comes wholly from the arguments, the edition
 * and the built-in version, and no state is kept between calls.
 */
#include "CommandLineAnswer.h"

#include <QFileInfo>

namespace quorvel {

namespace {

QString usage(const QString &program, const AppInfo &edition)
{
    const QString what = edition.isLectureEdition()
        ? QStringLiteral("Records lectures and turns them into transcripts, summaries and study notes.")
        : QStringLiteral("Records meetings and turns them into transcripts, summaries and action items.");
    // Both places marked %1 are filled by the program name, and %2 by the edition's sentence.
    return QStringLiteral("Usage: %1 [OPTION]\n"
                          "%2\n"
                          "Without an option the window opens; a second start brings the running one forward.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n"
                          "\n"
                          "See %1(1) for the files and settings it uses.\n")
        .arg(program, what);
}

} // namespace

std::optional<QString> CommandLineAnswer::of(const QStringList &arguments, const AppInfo &edition)
{
    // The list can be empty, so first() is guarded. The folder is cut off: /usr/bin/quorvel
    // becomes quorvel.
    const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    // Starts at 1 to skip the program name. The first switch found wins, so "-v -h" prints the
    // version; unknown arguments are passed over.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return usage(program.isEmpty() ? edition.productName().toLower() : program, edition);
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return edition.productName() + QLatin1Char(' ') + version() + QLatin1Char('\n');
    }
    return std::nullopt;
}

QString CommandLineAnswer::version()
{
    return QStringLiteral(QUORVEL_VERSION);
}

} // namespace quorvel
