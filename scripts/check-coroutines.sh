#!/usr/bin/env bash
# Fails on coroutine code that GCC 12 compiles wrongly (docs/architecture.md,
# "Pitfalls of this toolchain"):
#   - `co_return m_member;` moves from the member, which is left empty;
#   - a `co_await` inside a conditional expression (`c ? co_await a : b`, or
#     `co_await (c ? a : b)`) can destroy a temporary twice.
# Plain grep over one line at a time: write such code so that it fits a line,
# or better, not at all.
#   bash scripts/check-coroutines.sh [folder...]   (default: src tests tools bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
failed=0
sources=("$@")
((${#sources[@]})) || sources=("$root/src" "$root/tests" "$root/tools" "$root/bench")

# report <why> <hits>
report() {
    if [ -n "$2" ]; then
        echo "Coroutine pitfall: $1" >&2
        echo "${2//$root\//}" >&2
        failed=1
    fi
}

code_only() { grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'; }

report "co_return of a member moves from it; return a local copy (or std::move it on purpose)" \
    "$(grep -rnE --include='*.cpp' --include='*.h' 'co_return[[:space:]]+(this->)?m_[A-Za-z0-9_]+[[:space:]]*;' "${sources[@]}" | code_only || true)"
report "co_await inside ?: ; await a named task in a statement of its own" \
    "$(grep -rnE --include='*.cpp' --include='*.h' '\?[^;:]*co_await|co_await[^;]*\?[^;]*:' "${sources[@]}" | code_only || true)"
exit "$failed"
