#!/usr/bin/env bash
# Checks the includes between layers, sets up and builds the project, runs
# every test suite with CTest, then builds the sanitizer build (build-asan/,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs the suites again
# there, all but the real-time device tests. Arguments go to both ctest runs;
# QUORVEL_SANITIZERS=0 leaves the sanitizer build out.
# Tests get their own HOME and XDG folders (the test main makes them); the audio
# tests record from a private PulseAudio daemon started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/check-layers.sh"
bash "$root/scripts/setup.sh" default

source "$root/scripts/test-pulseaudio.sh"
trap stop_test_pulseaudio EXIT
start_test_pulseaudio

export QT_QPA_PLATFORM=offscreen
# The speech tests use the model that setup-model.sh installed.
export QUORVEL_MODELS_DIR="$root/.cache/models"
cd "$root"
status=0
ctest --preset default -j "$(nproc)" "$@" || status=$?

if [ "${QUORVEL_SANITIZERS:-1}" != 0 ]; then
    bash "$root/scripts/setup.sh" asan
    echo "Tests of the sanitizer build:"
    ctest --preset asan -j "$(nproc)" "$@" || status=$?
fi
exit "$status"
