#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::bench {

// Runs a tool of the benchmarks (espeak-ng, sox, ffmpeg) to its end;
// whether it succeeded.
bool runTool(const QString &program, const QStringList &arguments);

// `seconds` of one lecture paragraph spoken by espeak-ng, again and again
// with a pause between, as a 16 kHz mono WAV file at `path`. Ends the
// benchmark when a tool fails: there is nothing to measure without it.
void writeSpokenLecture(const QString &path, double seconds);

} // namespace quorvel::bench
