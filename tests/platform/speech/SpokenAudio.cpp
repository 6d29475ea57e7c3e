/*
 * Makes test speech by running espeak-ng and sox as child processes, and scores transcripts by
 * comparing words. Synthesis writes a raw file, converts it to the wanted rate and channels and
 * deletes the raw file; joining hands finished files to sox. Both scoring functions reduce their
 * texts with the same normalisation and count the fewest word edits, one as a rate over the whole
 * text and the other split by the part of the reference where each edit falls. Nothing is kept
 * between calls apart from the constant lists of sentences and voices.
 */
#include "SpokenAudio.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quorvel::test::spoken {

namespace {

// Arguments go to the program as a list without a shell, so markup and paths with spaces need no
// quoting. A program that is not installed, crashes, returns a non-zero code or takes longer than
// 60 seconds all give false; in the last case the QProcess destructor kills it.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Punctuation is removed, not replaced by a space, before the text is split: "It's well-known."
// becomes "its" and "wellknown". Anything outside a-z, 0-9 and white space disappears, accented
// letters included. A text without any words gives an empty list.
QStringList words(const QString &text)
{
    QString normalized = text.toLower();
    normalized.remove(QRegularExpression(QStringLiteral("[^a-z0-9\\s]")));
    return normalized.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

// Tests select sentences by position, and one looks for a word of the last sentence, so order and
// length matter. The static list is built once on first use, and the reference stays valid until
// the program ends.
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

const QStringList &harderSentences()
{
    static const QStringList list{
        QStringLiteral("Margaret flew to Copenhagen at the end of March."),
        QStringLiteral("The invoice from the plumber arrived on Thursday."),
        QStringLiteral("Professor Whitfield explained the theory of plate tectonics."),
        QStringLiteral("Our quarterly revenue increased again this spring."),
        QStringLiteral("The orchestra rehearsed the symphony in the old cathedral."),
        QStringLiteral("Dennis repaired the bicycle chain with a rusty screwdriver."),
        QStringLiteral("The pharmacist recommended a mild antihistamine for the allergy."),
        QStringLiteral("Several volunteers cleaned the beach near the lighthouse."),
        QStringLiteral("The committee postponed the vote until the following Wednesday."),
        QStringLiteral("Priya translated the contract from Portuguese into English."),
        QStringLiteral("A thunderstorm delayed the ferry to the northern island."),
        QStringLiteral("The engineers measured the vibration of the suspension bridge."),
        QStringLiteral("Grandfather kept his stamp collection in a leather album."),
        QStringLiteral("The bakery sells sourdough bread and cinnamon pastries."),
        QStringLiteral("Tired passengers boarded the night train to Edinburgh."),
    };
    return list;
}

// Tests take voices by index up to 2 and also use the names in file names.
const QStringList &voices()
{
    static const QStringList list{QStringLiteral("en-us"), QStringLiteral("en-gb-x-rp"), QStringLiteral("en-us+f3")};
    return list;
}

bool speak(const QString &voice, const QStringList &sentences, double pauseSeconds, const QString &wavPath,
           int sampleRate, int channels)
{
    // The break follows every sentence, the last one too, so joined recordings keep a pause at the
    // seam. A pause of 1.5 seconds becomes time="1500ms".
    const QString pause = QStringLiteral("<break time=\"%1ms\"/>").arg(qRound(pauseSeconds * 1000));
    QString markup = QStringLiteral("<speak>");
    // With -m espeak-ng reads its input as markup, so characters such as & and < in a sentence
    // have to be escaped.
    for (const QString &sentence : sentences)
        markup += sentence.toHtmlEscaped() + pause;
    markup += QStringLiteral("</speak>");
    const QString raw = wavPath + QStringLiteral(".raw.wav");
    const bool spoken = run(QStringLiteral("espeak-ng"),
                            {QStringLiteral("-m"), QStringLiteral("-v"), voice, QStringLiteral("-s"),
                             QStringLiteral("155"), QStringLiteral("-w"), raw, markup});
    // sox runs only if synthesis succeeded. It does the resampling and channel conversion, as the
    // raw file comes in espeak-ng's own format.
    const bool converted = spoken
        && run(QStringLiteral("sox"),
               {QStringLiteral("-V1"), raw, QStringLiteral("-r"), QString::number(sampleRate), QStringLiteral("-c"),
                QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wavPath});
    // The intermediate file goes away on failure as well as on success.
    QFile::remove(raw);
    return converted;
}

bool concatenate(const QStringList &inputs, const QString &output)
{
    // sox treats the last file name as the output, so it must follow all the inputs.
    return run(QStringLiteral("sox"), QStringList{QStringLiteral("-V1")} + inputs + QStringList{output});
}

// The counts add up to the smallest edit distance between the whole reference and the hypothesis.
// For parts "a b" and "c" heard as "a c d", the distance is 2 and the result is {1, 1}. At least
// one part is needed, because words before the first reference word are charged to index 0.
std::vector<int> wordErrorsPerPart(const QStringList &parts, const QString &hypothesis)
{
    QStringList expected;
    std::vector<int> partOf; // of each reference word
    for (qsizetype part = 0; part < parts.size(); ++part)
        for (const QString &word : words(parts[part])) {
            expected.append(word);
            partOf.push_back(int(part));
        }
    const QStringList actual = words(hypothesis);
    const auto rows = std::size_t(expected.size()) + 1;
    const auto columns = std::size_t(actual.size()) + 1;
    // Full table, then walk back along one cheapest alignment.
    std::vector<int> cost(rows * columns);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j) {
            // Against an empty side the distance is the length of the other one; one index is 0
            // here, so the sum is that length.
            if (i == 0 || j == 0) {
                cost[i * columns + j] = int(i + j);
                continue;
            }
            const int same = expected[qsizetype(i - 1)] == actual[qsizetype(j - 1)] ? 0 : 1;
            cost[i * columns + j] = std::min({cost[(i - 1) * columns + j - 1] + same, cost[(i - 1) * columns + j] + 1,
                                              cost[i * columns + j - 1] + 1});
        }
    std::vector<int> errors(std::size_t(parts.size()));
    const auto partBefore = [&](std::size_t i) { return i == 0 ? 0 : partOf[i - 1]; };
    std::size_t i = rows - 1, j = columns - 1;
    // Goes from the last cell back to (0, 0), each time to a neighbour that explains the current
    // cost. The diagonal is tried first, so a substitution wins a tie against a deletion or an
    // insertion. Once j is 0 the deletion test always holds, since that column costs i, so the
    // last branch never takes j below 0.
    while (i > 0 || j > 0) {
        const int here = cost[i * columns + j];
        if (i > 0 && j > 0
            && here
                == cost[(i - 1) * columns + j - 1] + (expected[qsizetype(i - 1)] == actual[qsizetype(j - 1)] ? 0 : 1)) {
            // The difference is 0 for a matching word and 1 for a substituted one.
            errors[std::size_t(partOf[i - 1])] += here - cost[(i - 1) * columns + j - 1];
            --i;
            --j;
        } else if (i > 0 && here == cost[(i - 1) * columns + j] + 1) {
            ++errors[std::size_t(partOf[i - 1])]; // a deleted word
            --i;
        } else {
            ++errors[std::size_t(partBefore(i))]; // an inserted word
            --j;
        }
    }
    return errors;
}

double wordErrorRate(const QString &reference, const QString &hypothesis)
{
    const QStringList expected = words(reference);
    const QStringList actual = words(hypothesis);
    // Levenshtein distance over words, one row at a time.
    std::vector<qsizetype> previous(size_t(actual.size()) + 1), current(previous.size());
    // Row 0: turning no words into the first j words takes j insertions.
    for (qsizetype j = 0; j <= actual.size(); ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= actual.size(); ++j) {
            const qsizetype substitution = previous[size_t(j - 1)] + (expected[i - 1] == actual[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j - 1)] + 1});
        }
        // After the swap the newest row is in previous, which is why the final distance is read
        // from there.
        std::swap(previous, current);
    }
    // The rate can exceed 1: five unrelated words against a reference of two give 2.5. An empty
    // reference would divide by zero, so it gives 0 for an empty hypothesis and 1 for any other.
    return expected.isEmpty() ? (actual.isEmpty() ? 0.0 : 1.0) : double(previous.back()) / double(expected.size());
}

} // namespace quorvel::test::spoken
