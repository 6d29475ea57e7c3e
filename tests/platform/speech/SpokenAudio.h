#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::test {

// Speech made at test time with espeak-ng and sox, so recognition tests
// need no recorded files.
namespace spoken {

// Fifteen everyday English sentences.
const QStringList &sentences();
// Three espeak-ng voices that sound clearly different.
const QStringList &voices();

// Speaks `sentences` in `voice` with `pauseSeconds` of silence after each
// into a 16 kHz mono 16-bit WAV file; true on success.
bool speak(const QString &voice, const QStringList &sentences, double pauseSeconds, const QString &wavPath);

// Joins WAV files of the same format end to end; true on success.
bool concatenate(const QStringList &inputs, const QString &output);

// Word error rate of `hypothesis` against `reference` (substitutions,
// insertions and deletions over the reference's word count) after both are
// lower-cased and stripped of punctuation.
double wordErrorRate(const QString &reference, const QString &hypothesis);

} // namespace spoken
} // namespace quorvel::test
