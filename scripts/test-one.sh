#!/usr/bin/env bash
# The inner loop: builds one test suite in the "dev" build (build-dev/: Debug,
# no unity batches, so a change recompiles its own file) and runs it, with
# the test sound server (it starts in about a second) and, when the suite's
# tests use it, the private PostgreSQL server.
#   bash scripts/test-one.sh <suite> [gtest filter] [more gtest arguments]
# e.g. bash scripts/test-one.sh app_tests 'ExportSheet*'
# The suites are the names given to quorvel_add_test in tests/**/CMakeLists.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# < 1)); then
    echo "usage: bash scripts/test-one.sh <suite> [gtest filter] [gtest arguments...]" >&2
    echo "suites: $(grep -rhoE 'quorvel_add_test\(\w+' "$root/tests" | sed 's/.*(//' | sort | tr '\n' ' ')" >&2
    exit 2
fi
suite="$1"
shift
arguments=()
if (($#)) && [[ "$1" != -* ]]; then
    arguments+=("--gtest_filter=$1")
    shift
fi
arguments+=("$@")

bash "$root/scripts/setup.sh" --target "$suite" dev
binary="$(find "$root/build-dev/tests" -type f -name "$suite" -perm -u+x | head -n 1)"
[ -n "$binary" ] || { echo "no test suite named $suite" >&2; exit 2; }

source "$root/scripts/test-pulseaudio.sh"
source "$root/scripts/test-postgres.sh"
trap 'stop_test_pulseaudio; stop_test_postgres' EXIT
start_test_pulseaudio
sources="$(dirname "$(grep -rlE "quorvel_add_test\($suite\b" "$root/tests" --include=CMakeLists.txt)")"
if grep -rq 'TestServer' "$sources"; then
    start_test_postgres
fi

export QT_QPA_PLATFORM=offscreen
export QUORVEL_MODELS_DIR="$root/.cache/models"
"$binary" "${arguments[@]}"
