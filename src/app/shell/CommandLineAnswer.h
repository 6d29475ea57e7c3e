#pragma once

#include "platform/system/AppInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// What the program answers on the terminal, as every Linux program does,
// instead of opening its window: `--help` (or `-h`) the usage, `--version`
// (or `-v`) the edition's name and version. Asked before anything else is
// made, so it needs no display.
class CommandLineAnswer
{
public:
    // The text for standard output when `arguments` (the program's name
    // first) ask for one of the answers; none when the window should open.
    static std::optional<QString> of(const QStringList &arguments, const AppInfo &edition);

    // The version the program was built as ("0.1.0").
    static QString version();
};

} // namespace quorvel
