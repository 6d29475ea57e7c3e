#!/usr/bin/env bash
# Fails when a C++ file of the project differs from the layout .clang-format
# gives it, and names the files. Format them with
#   bash scripts/check-format.sh --fix
# The one commit that formatted the whole tree is in .git-blame-ignore-revs
# (git config blame.ignoreRevsFile .git-blame-ignore-revs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
# One run over all files: clang-format names each place that differs.
report="$(clang-format --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u || true)"
if [ -n "$report" ]; then
    echo "Not formatted (bash scripts/check-format.sh --fix):" >&2
    printf '  %s\n' $report >&2
    exit 1
fi
