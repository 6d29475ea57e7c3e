#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (skipping what is there) and
# the speech model, then configures and builds incrementally the builds named
# by their CMake presets (CMakePresets.json): by default "default", into build/;
# "ci" is the test command's plain build, into build-ci/; "asan" the sanitizer
# build, into build-asan/.
#   bash scripts/setup.sh [--app | --target <name>] [preset...]
# --app builds only the application (the target quorvel and its libraries),
# not the test suites, benchmarks and tools; --target builds only the named
# target (scripts/test-one.sh builds one suite so).
#
# A step that already succeeded is skipped while nothing it depends on changed:
#   packages   scripts/packages.txt and the machine (stamp .cache/setup/packages)
#   model      setup-model.sh keeps its own stamp (the model, the converter and
#              the script itself) and returns at once when it is current
#   configure  CMakePresets.json, every CMakeLists.txt and cmake/ file, the
#              compiler launcher; a build folder without its stamp or without
#              build.ninja is configured again (stamp <build folder>/.setup-configured)
# The build itself always runs: Ninja finds what changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stamps="$root/.cache/setup"

# is_current <stamp file> <fingerprint>: the step last succeeded with these inputs.
is_current() {
    [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]
}

# mark_done <stamp file> <fingerprint>
mark_done() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$2" >"$1"
}

install_packages() {
    local stamp="$stamps/packages" fingerprint
    # The packages are the machine's: a tree copied to another machine checks again.
    fingerprint="$(uname -n) $(sha256sum <"$root/scripts/packages.txt" | cut -d' ' -f1)"
    is_current "$stamp" "$fingerprint" && return
    local wanted missing=()
    mapfile -t wanted < <(sed 's/#.*//; s/[[:space:]]*$//' "$root/scripts/packages.txt" | grep -v '^$')
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    # The machine's own Node.js may bring npm; Debian's npm package conflicts with it.
    command -v npm >/dev/null || missing+=(npm)
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    mark_done "$stamp" "$fingerprint"
}

# The folder a configure preset builds into (its binaryDir, inherited or not).
binary_dir() {
    /usr/bin/python3 - "$root" "$1" <<'PY'
import json, sys
root, name = sys.argv[1], sys.argv[2]
presets = {p["name"]: p for p in json.load(open(root + "/CMakePresets.json"))["configurePresets"]}
preset = presets[name]
while "binaryDir" not in preset:
    parents = preset["inherits"]
    preset = presets[parents if isinstance(parents, str) else parents[0]]
print(preset["binaryDir"].replace("${sourceDir}", root))
PY
}

# What a configure depends on: the presets, every CMake file of the tree,
# the preset's name and the arguments it is configured with.
configure_fingerprint() {
    {
        printf '%s\n' "$@"
        (cd "$root" && find . \( -path './build*' -o -path ./.cache -o -path ./.git \) -prune -o \
            \( -name CMakeLists.txt -o -name '*.cmake' -o -name CMakePresets.json \) -print0 |
            LC_ALL=C sort -z | xargs -0 sha256sum)
    } | sha256sum | cut -d' ' -f1
}

# build <preset> [target...]: configures when the configure's inputs changed
# or the build folder is new, then builds what changed (every target unless
# some are named).
build() {
    local preset="$1" launcher=() targets=()
    shift
    for target in "$@"; do targets+=(--target "$target"); done
    # ccache is optional: used when the machine has it.
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    local dir fingerprint
    dir="$(binary_dir "$preset")"
    fingerprint="$(configure_fingerprint "$preset" "${launcher[@]}")"
    if [ ! -f "$dir/build.ninja" ] || ! is_current "$dir/.setup-configured" "$fingerprint"; then
        (cd "$root" && cmake --preset "$preset" "${launcher[@]}" >/dev/null)
        mark_done "$dir/.setup-configured" "$fingerprint"
    fi
    (cd "$root" && cmake --build --preset "$preset" "${targets[@]}")
}

targets=()
case "${1:-}" in
    --app) targets=(quorvel); shift ;;
    --target) targets=("$2"); shift 2 ;;
esac
install_packages
bash "$root/scripts/setup-model.sh"
(($#)) || set -- default
for preset in "$@"; do
    build "$preset" "${targets[@]}"
done
