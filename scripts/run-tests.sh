#!/usr/bin/env bash
# Checks the includes between layers and the coroutine pitfalls of the
# toolchain, sets up and builds the project (CMake preset "ci", into
# build-ci/, warnings are errors), checks the layout of the C++ sources
# (clang-format, installed by the setup), lints the views, runs every test suite
# with CTest, then builds
# the sanitizer build (build-asan/, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the suites again there, all but the
# real-time device tests, the scripts' own tests and the speech accuracy
# tests. Arguments go to both ctest runs; QUORVEL_SANITIZERS=0
# leaves the sanitizer build out. At its end it prints the CPU time it used,
# which CI keeps under an hour (docs/ci.md).
# Tests get their own HOME and XDG folders (the test main makes them); the audio
# tests record from a private PulseAudio daemon, the store's server tests use a
# private PostgreSQL server; both started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/check-coroutines.sh"
bash "$root/scripts/setup.sh" ci
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-qml.sh" "$root/build-ci"

source "$root/scripts/test-pulseaudio.sh"
source "$root/scripts/test-postgres.sh"
trap 'stop_test_pulseaudio; stop_test_postgres' EXIT
start_test_pulseaudio
start_test_postgres

export QT_QPA_PLATFORM=offscreen
# The speech tests use the model that setup-model.sh installed.
export QUORVEL_MODELS_DIR="$root/.cache/models"
# Several speech suites run at once: two engine threads each keep the cores
# busy, where a thread per core each would spin waiting for the others.
export QUORVEL_SPEECH_THREADS="${QUORVEL_SPEECH_THREADS:-2}"
cd "$root"
status=0
ctest --preset ci -j "$(nproc)" "$@" || status=$?

if [ "${QUORVEL_SANITIZERS:-1}" != 0 ]; then
    bash "$root/scripts/setup.sh" asan
    echo "Tests of the sanitizer build:"
    ctest --preset asan -j "$(nproc)" "$@" || status=$?
fi
# User and system time of everything this script waited for; `times` must run
# in this shell (a subshell counts only its own children).
cpu_times="$(mktemp)"
times > "$cpu_times"
awk 'END { split($1, u, /[ms]/); split($2, k, /[ms]/)
           user = u[1] * 60 + u[2]; kernel = k[1] * 60 + k[2]
           printf "CPU time of the test command: %.0f s (user %.0f s, system %.0f s)\n", user + kernel, user, kernel }' \
    "$cpu_times"
rm -f "$cpu_times"
exit "$status"
