#!/usr/bin/env bash
# Lints the views with qmllint against the built module's type information
# (the build folder given, build-ci/ by default): syntax, imports, required
# properties, signal handlers, deprecated types, inheritance cycles. The
# checks of names and types that Qt 6.4's qmllint cannot follow through our
# C++ view models (unqualified access, property and alias types, unknown
# properties) are off in src/app/.qmllint.ini, and so are import
# warnings: Debian's Qt5Compat package lacks a types file qmllint asks for.
# The view tests load every view and fail on any warning the engine gives.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-ci}"
qmllint=/usr/lib/qt6/bin/qmllint
module="$build/qml"
[ -x "$qmllint" ] || { echo "qmllint is missing (package qt6-declarative-dev-tools)" >&2; exit 1; }
[ -f "$module/Quorvel/qmldir" ] || { echo "no built QML module in $module: build first" >&2; exit 1; }
cd "$root/src/app"
"$qmllint" -I "$module" -I "$(qtpaths6 --query QT_INSTALL_QML 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/qml)" ./*/*.qml
