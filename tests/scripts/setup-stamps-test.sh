#!/usr/bin/env bash
# Runs scripts/setup.sh and run-app.sh in a copy of the project's skeleton,
# with stand-ins for apt, dpkg-query, npm and cmake that write what they were
# asked into a log, and checks which steps a run takes and which it skips.
set -uo pipefail
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
bin="$work/bin"
log="$work/log"
mkdir -p "$tree/scripts" "$tree/src" "$tree/cmake" "$tree/tools/convert-whisper-model" "$bin"
cp "$source_root/scripts/setup.sh" "$source_root/scripts/setup-model.sh" "$source_root/scripts/run-app.sh" "$tree/scripts/"
cp "$source_root/CMakePresets.json" "$tree/"
printf '# packages\npkg-a\npkg-b\n' >"$tree/scripts/packages.txt"
echo 'project(x)' >"$tree/CMakeLists.txt"
echo 'add_library(y)' >"$tree/src/CMakeLists.txt"
echo 'set(z 1)' >"$tree/cmake/Z.cmake"
echo '# converter' >"$tree/tools/convert-whisper-model/convert_whisper_model.py"

# The model as setup-model.sh leaves it, with the stamp it writes.
model="$tree/.cache/models/openai_whisper-tiny.en"
mkdir -p "$model"
touch "$model/model.qwt"
model_sha256="$(sed -n 's/^model_sha256="\(.*\)"$/\1/p' "$tree/scripts/setup-model.sh")"
echo "$model_sha256 $(cat "$tree/tools/convert-whisper-model/convert_whisper_model.py" "$tree/scripts/setup-model.sh" |
    sha256sum | cut -d' ' -f1)" >"$model/stamp"

stand_in() {
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
    chmod +x "$bin/$1"
}
# Packages named in $MISSING are not installed; everything else is.
stand_in dpkg-query 'echo "dpkg-query ${*: -1}" >>"$LOG"
case " $MISSING " in *" ${*: -1} "*) echo "unknown ok not-installed" ;; *) echo "install ok installed" ;; esac'
stand_in apt-get 'echo "apt-get $*" >>"$LOG"'
stand_in sudo 'exec "$@"'
stand_in npm 'echo "npm $*" >>"$LOG"; exit 1'
# A configure makes the preset'"'"'s folder with its build.ninja; FAIL_CONFIGURE=1 fails it.
stand_in cmake 'echo "cmake $*" >>"$LOG"
if [ "$1" = --preset ]; then
    [ "${FAIL_CONFIGURE:-0}" = 1 ] && exit 1
    case "$2" in default) dir=build ;; *) dir="build-$2" ;; esac
    mkdir -p "$dir" && touch "$dir/build.ninja"
fi
exit 0'

failures=0
status=0
# run <script> [argument...]: runs the script of the tree with a fresh log.
run() {
    local script="$1"
    shift
    : >"$log"
    (cd "$work" && PATH="$bin:$PATH" LOG="$log" MISSING="${MISSING:-}" bash "$tree/scripts/$script" "$@" >/dev/null 2>&1)
    status=$?
}
# check <case> <ran|skipped> <log line pattern>
check() {
    local found=skipped
    grep -qE "$3" "$log" && found=ran
    if [ "$found" != "$2" ]; then
        echo "FAILED: $1: expected '$3' $2, it was $found"
        failures=$((failures + 1))
    fi
}
check_status() {
    if [ "$status" != "$2" ]; then
        echo "FAILED: $1: exit status $status, expected $2"
        failures=$((failures + 1))
    fi
}

run setup.sh --app
check "first app setup" ran '^dpkg-query pkg-a$'
check "first app setup" ran '^cmake --preset default'
check "first app setup builds only the app" ran '^cmake --build --preset default --target quorvel$'
check "a current model is not installed again" skipped '^npm'
check_status "first app setup" 0

run setup.sh --app
check "second app setup" skipped '^dpkg-query'
check "second app setup" skipped '^cmake --preset'
check "second app setup still lets Ninja build" ran '^cmake --build --preset default --target quorvel$'

run setup.sh ci
check "a new build folder" ran '^cmake --preset ci'
check "the ci build builds everything" ran '^cmake --build --preset ci$'
run setup.sh ci asan
check "a configured ci build" skipped '^cmake --preset ci'
check "a new sanitizer build folder" ran '^cmake --preset asan'
check "the sanitizer build builds everything" ran '^cmake --build --preset asan$'

echo pkg-c >>"$tree/scripts/packages.txt"
MISSING=pkg-c run setup.sh --app
check "a changed package list" ran '^dpkg-query pkg-c$'
check "a missing package" ran '^apt-get install .*pkg-c'
check "a changed package list" skipped '^cmake --preset'
run setup.sh --app
check "the changed package list, installed" skipped '^dpkg-query'

echo ' ' >>"$tree/CMakePresets.json"
run setup.sh --app
check "changed presets" ran '^cmake --preset default'
echo 'add_library(w)' >>"$tree/src/CMakeLists.txt"
run setup.sh --app
check "a changed CMakeLists.txt" ran '^cmake --preset default'
echo 'set(v 2)' >>"$tree/cmake/Z.cmake"
run setup.sh --app
check "a changed cmake file" ran '^cmake --preset default'
run setup.sh --app
check "configured after the changes" skipped '^cmake --preset'

rm "$tree/build/build.ninja"
run setup.sh --app
check "a build folder without build.ninja" ran '^cmake --preset default'
rm -rf "$tree/build"
run setup.sh --app
check "a removed build folder" ran '^cmake --preset default'

rm -rf "$tree/build"
FAIL_CONFIGURE=1 run setup.sh --app
check_status "a failing configure" 1
check "a failing configure" skipped '^cmake --build'
run setup.sh --app
check "the configure after a failed one" ran '^cmake --preset default'

cp "$tree/scripts/setup-model.sh" "$work/setup-model.sh"
echo '# changed' >>"$tree/scripts/setup-model.sh"
run setup.sh --app
check "a changed model setup script" ran '^npm pack'
check_status "a model that cannot be fetched" 1
cp "$work/setup-model.sh" "$tree/scripts/setup-model.sh"
run setup.sh --app
check "the model setup script as it was" skipped '^npm'

stand_in_app='echo "app $(basename "$0") $*" >>"$LOG"'
printf '#!/usr/bin/env bash\n%s\n' "$stand_in_app" >"$tree/build/quorvel"
chmod +x "$tree/build/quorvel"
ln -sf quorvel "$tree/build/lectorix"
QUORVEL_SKIP_SETUP=1 run run-app.sh --lectorix --x
check "QUORVEL_SKIP_SETUP=1" skipped '^cmake'
check "QUORVEL_SKIP_SETUP=1 starts the edition" ran '^app lectorix --x$'
run run-app.sh
check "run-app.sh sets up the app" ran '^cmake --build --preset default --target quorvel$'
check "run-app.sh starts the app" ran '^app quorvel $'
rm "$tree/build/quorvel"
QUORVEL_SKIP_SETUP=1 run run-app.sh
check_status "QUORVEL_SKIP_SETUP=1 without a build" 1

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all cases passed"
