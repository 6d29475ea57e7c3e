#!/usr/bin/env bash
# Runs scripts/check-coroutines.sh on one-line sources and checks which ones
# it refuses.
set -uo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-coroutines.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
# expected outcome | the line
while IFS='|' read -r expected line; do
    rm -rf "$work/src" && mkdir -p "$work/src"
    printf '%s\n' "$line" >"$work/src/A.cpp"
    if bash "$check" "$work/src" </dev/null >/dev/null 2>&1; then outcome=pass; else outcome=fail; fi
    if [ "$outcome" != "$expected" ]; then
        echo "FAILED: '$line': expected $expected, got $outcome"
        failures=$((failures + 1))
    fi
done <<'CASES'
pass|    co_return results;
pass|    co_return std::move(m_results);
pass|    co_return m_results.size();
pass|    auto reply = co_await std::move(request);
pass|    const int count = ready ? first : second;
pass|    // co_return m_results; is what a comment may say
fail|    co_return m_results;
fail|    co_return this->m_results;
fail|    auto reply = ready ? co_await std::move(request) : QString();
fail|    auto reply = co_await (ready ? first() : second());
CASES

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
