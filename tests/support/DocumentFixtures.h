#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel::test {

// A PDF written with Qt's own writer, one page per text, each text drawn as
// real text (a text layer a reader can extract).
void writeTextPdf(const QString &path, const QStringList &pageTexts);
// A PDF of `pages` pages holding only pictures, as a scanner makes them: no
// text layer.
void writeScannedPdf(const QString &path, int pages);
// A PDF of a few kilobytes whose one page holds `inflatedMegabytes` MB of
// text operators: one compressed stream of a megabyte, drawn over and over.
// Reading its text takes minutes and ever more memory.
void writeTextBombPdf(const QString &path, int inflatedMegabytes);
// Writes `bytes` as the file `path`.
void writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace quorvel::test
