#!/usr/bin/env bash
# A private PulseAudio daemon for the audio tests, in a temporary folder:
#   - "quorvel_mic", the test microphone: a 440 Hz sine tone, paced in real time;
#   - "nullsink", a null speaker, and "nullsink_rec", a source recording what it plays.
# Source this file, then call start_test_pulseaudio; it exports PULSE_SERVER so
# that test processes (which get their own HOME and XDG folders) still reach the
# daemon. stop_test_pulseaudio ends what start_test_pulseaudio started, by pid.
#
# The microphone is a sine played into a second null sink and read from its
# monitor: PulseAudio's sine source hands out audio in 2 s blocks, ahead of real
# time, which would make every timing of a recording test meaningless. A low-
# latency reader kept on the microphone keeps the null sink rendering in small
# steps, so a recorder gets its first audio at once instead of up to 2 s late.

test_pulseaudio_folder=""
test_pulseaudio_pid=""
test_pulseaudio_pacer_pid=""

start_test_pulseaudio() {
    if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
        echo "warning: pulseaudio or pactl is missing; audio device tests will fail" >&2
        return 0
    fi
    test_pulseaudio_folder="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-pulse.XXXXXX")"
    local folder="$test_pulseaudio_folder"
    mkdir -p "$folder/runtime/pulse" "$folder/state" "$folder/home"
    chmod 700 "$folder/runtime" "$folder/runtime/pulse"
    export PULSE_SERVER="unix:$folder/runtime/pulse/native"

    env XDG_RUNTIME_DIR="$folder/runtime" PULSE_RUNTIME_PATH="$folder/runtime/pulse" \
        PULSE_STATE_PATH="$folder/state" HOME="$folder/home" \
        pulseaudio --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit -n \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$folder/runtime/pulse/native" \
        --load="module-null-sink sink_name=micsink rate=44100 channels=2" \
        --load="module-remap-source master=micsink.monitor source_name=quorvel_mic source_properties=device.description=Test-Microphone" \
        --load="module-null-sink sink_name=nullsink rate=44100 channels=2" \
        --load="module-remap-source master=nullsink.monitor source_name=nullsink_rec" \
        --load="module-always-sink" \
        >"$folder/pulseaudio.log" 2>&1 &
    test_pulseaudio_pid=$!

    local attempt
    for attempt in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "warning: the test PulseAudio daemon did not start (see $folder/pulseaudio.log);" \
             "audio device tests will fail" >&2
        return 0
    fi
    pactl set-default-source quorvel_mic >/dev/null
    pactl set-default-sink nullsink >/dev/null
    # Loaded after the defaults are set: changing the default sink moves streams.
    pactl load-module module-sine sink=micsink frequency=440 >/dev/null
    parec --latency-msec=20 --device=quorvel_mic >/dev/null 2>&1 &
    test_pulseaudio_pacer_pid=$!
}

stop_test_pulseaudio() {
    local pid
    for pid in $test_pulseaudio_pacer_pid $test_pulseaudio_pid; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    test_pulseaudio_pacer_pid=""
    test_pulseaudio_pid=""
    if [ -n "$test_pulseaudio_folder" ]; then
        rm -rf "$test_pulseaudio_folder"
        test_pulseaudio_folder=""
    fi
}
