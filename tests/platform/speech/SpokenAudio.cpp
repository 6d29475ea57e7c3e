#include "SpokenAudio.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quorvel::test::spoken {

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList words(const QString &text)
{
    QString normalized = text.toLower();
    normalized.remove(QRegularExpression(QStringLiteral("[^a-z0-9\\s]")));
    return normalized.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

const QStringList &sentences()
{
    static const QStringList list{
        QStringLiteral("The meeting will start early tomorrow morning."),
        QStringLiteral("Please send me the report before the end of the week."),
        QStringLiteral("We need to discuss the budget for the next quarter."),
        QStringLiteral("The weather was cold and windy during the whole trip."),
        QStringLiteral("She opened the window to let some fresh air into the room."),
        QStringLiteral("Our team finished the project two days ahead of schedule."),
        QStringLiteral("He bought a new car because the old one kept breaking down."),
        QStringLiteral("The students listened carefully to the lecture about history."),
        QStringLiteral("Could you please call the customer and confirm the order?"),
        QStringLiteral("The children played in the park until the sun went down."),
        QStringLiteral("I would like a cup of coffee with a little milk."),
        QStringLiteral("The library is closed on Sundays and public holidays."),
        QStringLiteral("They decided to move to a small house near the lake."),
        QStringLiteral("The doctor told him to get more sleep and drink more water."),
        QStringLiteral("Remember to lock the door when you leave the office."),
    };
    return list;
}

const QStringList &voices()
{
    static const QStringList list{QStringLiteral("en-us"), QStringLiteral("en-gb-x-rp"), QStringLiteral("en-us+f3")};
    return list;
}

bool speak(const QString &voice, const QStringList &sentences, double pauseSeconds, const QString &wavPath)
{
    const QString pause = QStringLiteral("<break time=\"%1ms\"/>").arg(qRound(pauseSeconds * 1000));
    QString markup = QStringLiteral("<speak>");
    for (const QString &sentence : sentences)
        markup += sentence.toHtmlEscaped() + pause;
    markup += QStringLiteral("</speak>");
    const QString raw = wavPath + QStringLiteral(".raw.wav");
    const bool spoken = run(QStringLiteral("espeak-ng"), {QStringLiteral("-m"), QStringLiteral("-v"), voice,
                                                          QStringLiteral("-s"), QStringLiteral("155"),
                                                          QStringLiteral("-w"), raw, markup});
    const bool converted = spoken
                           && run(QStringLiteral("sox"), {QStringLiteral("-V1"), raw, QStringLiteral("-r"),
                                                          QStringLiteral("16000"), QStringLiteral("-c"),
                                                          QStringLiteral("1"), QStringLiteral("-b"),
                                                          QStringLiteral("16"), wavPath});
    QFile::remove(raw);
    return converted;
}

bool concatenate(const QStringList &inputs, const QString &output)
{
    return run(QStringLiteral("sox"), QStringList{QStringLiteral("-V1")} + inputs + QStringList{output});
}

double wordErrorRate(const QString &reference, const QString &hypothesis)
{
    const QStringList expected = words(reference);
    const QStringList actual = words(hypothesis);
    // Levenshtein distance over words, one row at a time.
    std::vector<qsizetype> previous(size_t(actual.size()) + 1), current(previous.size());
    for (qsizetype j = 0; j <= actual.size(); ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= actual.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (expected[i - 1] == actual[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return expected.isEmpty() ? (actual.isEmpty() ? 0.0 : 1.0) : double(previous.back()) / double(expected.size());
}

} // namespace quorvel::test::spoken
