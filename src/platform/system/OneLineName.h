#pragma once

#include <QChar>
#include <QString>

namespace quorvel {

// A name fit to show on one line and to name a file: every control
// character (line feeds, carriage returns, tabs, NUL), the line and
// paragraph separators and the bidirectional embedding, override and
// isolate controls each become `replacement`. A name from a user or an AI
// could otherwise break the rows and logs that show it, or read backwards
// from what it is ("invoice\u202Efdp.exe" shows as "invoiceexe.pdf").
QString oneLineName(const QString &name, QChar replacement);

} // namespace quorvel
