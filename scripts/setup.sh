#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (skipping what is there) and
# the speech model, then configures and builds incrementally the builds named
# by their CMake presets (CMakePresets.json): by default "default", into build/;
# "asan" is the sanitizer build, into build-asan/.
#   bash scripts/setup.sh [preset...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^#' "$root/scripts/packages.txt" | grep -v '^$')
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
}

# build <preset>: configures (every time, so that a changed preset reaches an
# existing build folder; quick when nothing changed), then builds what changed.
build() {
    local preset="$1" launcher=()
    # ccache is optional: used when the machine has it.
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    (cd "$root" && cmake --preset "$preset" "${launcher[@]}" >/dev/null && cmake --build --preset "$preset")
}

install_packages
bash "$root/scripts/setup-model.sh"
(($#)) || set -- default
for preset in "$@"; do
    build "$preset"
done
