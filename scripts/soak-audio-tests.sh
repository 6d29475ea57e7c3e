#!/usr/bin/env bash
# Runs the suites that open audio devices again and again in the sanitizer
# build (build-asan/), to show that no test process ever aborts at exit, as
# libpulse did when an audio object outlived the application:
#   bash scripts/soak-audio-tests.sh [runs]     (50 by default)
# Each run starts each suite once, as the test command does; the first failing
# run stops the loop and its output is printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-50}"
# Each suite with the tests of it that reach the sound server (the recorder,
# the player, the microphone list), less the real-time device tests.
suites=(
    "tests/platform/audio/platform_audio_tests:*-FfmpegAudioRecorderTest.RecordsTheMicrophone*:FfmpegAudioPlayerDeviceTest.*"
    "tests/services/services_tests:Audio*:Record*:SessionManagerTest.*-RecordingDeviceTest.*"
    "tests/app/app_tests:*"
)

cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan --target platform_audio_tests services_tests app_tests

source "$root/scripts/test-pulseaudio.sh"
trap stop_test_pulseaudio EXIT
start_test_pulseaudio

export QT_QPA_PLATFORM=offscreen QUORVEL_MODELS_DIR="$root/.cache/models"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
log="$(mktemp)"
for run in $(seq "$runs"); do
    for entry in "${suites[@]}"; do
        suite="${entry%%:*}"
        if ! "build-asan/$suite" --gtest_filter="${entry#*:}" >"$log" 2>&1; then
            tail -n 60 "$log"
            echo "Run $run of $runs: $(basename "$suite") failed (log above)."
            exit 1
        fi
    done
    echo "Run $run of $runs passed."
done
rm -f "$log"
