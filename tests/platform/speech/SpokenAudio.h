#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvel::test {

// Speech made at test time with espeak-ng and sox, so recognition tests
// need no recorded files.
namespace spoken {

// Fifteen everyday English sentences.
const QStringList &sentences();
// Fifteen harder ones: names and less common words (no numbers, which
// the model writes as digits).
const QStringList &harderSentences();
// Three espeak-ng voices that sound clearly different.
const QStringList &voices();

// Speaks `sentences` in `voice` with `pauseSeconds` of silence after each
// into a 16-bit WAV file, 16 kHz mono unless asked otherwise; true on success.
bool speak(const QString &voice, const QStringList &sentences, double pauseSeconds, const QString &wavPath,
           int sampleRate = 16000, int channels = 1);

// Joins WAV files of the same format end to end; true on success.
bool concatenate(const QStringList &inputs, const QString &output);

// Word error rate of `hypothesis` against `reference` (substitutions,
// insertions and deletions over the reference's word count) after both are
// lower-cased and stripped of punctuation.
double wordErrorRate(const QString &reference, const QString &hypothesis);

// The word errors (as in wordErrorRate) of `hypothesis` against the
// reference made of `parts` in order, counted for each part: an inserted
// word counts for the part it follows (the first part before any).
std::vector<int> wordErrorsPerPart(const QStringList &parts, const QString &hypothesis);

} // namespace spoken
} // namespace quorvel::test
