#!/usr/bin/env bash
# Sets up and builds the project, then runs every test suite with CTest.
# Tests get their own HOME and XDG folders (the test main makes them); the audio
# tests record from a private PulseAudio daemon started here and stopped on exit.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"

source "$root/scripts/test-pulseaudio.sh"
trap stop_test_pulseaudio EXIT
start_test_pulseaudio

export QT_QPA_PLATFORM=offscreen
# The speech tests use the model that setup-model.sh installed.
export QUORVEL_MODELS_DIR="$root/.cache/models"
cd "$root/build"
ctest --output-on-failure -j "$(nproc)" "$@"
