#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own.
# Dependencies point one way: app -> workflows -> ai / transcription /
# services -> models -> platform, and platform/system, the base of the platform, includes no
# other part of it. Headers are named from src/ ("services/AudioPlayer.h");
# a relative "../" include would hide the layer, so it is refused as well.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="${1:-$root/src}"

failed=0

# An include line as grep -rn prints it: "file:line:#include <quote>".
include_line='^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'

# refuse <folder under src> <forbidden include prefixes> <why> [<allowed prefixes>]
# (prefixes as extended regular expressions)
refuse() {
    local folder="$1" forbidden="$2" why="$3" allowed="${4:-}" hits
    [ -d "$src/$folder" ] || return 0
    hits="$(grep -rnE --include='*.h' --include='*.cpp' "" "$src/$folder" | grep -E "$include_line($forbidden)" || true)"
    if [ -n "$hits" ] && [ -n "$allowed" ]; then
        hits="$(grep -vE "$include_line($allowed)" <<<"$hits" || true)"
    fi
    if [ -n "$hits" ]; then
        echo "Layer violation: $why" >&2
        echo "${hits//$src\//src/}" >&2
        failed=1
    fi
}

above_platform='models/|services/|transcription/|ai/|workflows/|app/'
refuse platform "$above_platform" "platform includes nothing above it"
refuse platform/system 'platform/' "platform/system includes no other part of the platform" 'platform/system/'
refuse models 'services/|transcription/|ai/|workflows/|app/' "models include only the platform"
for middle in ai transcription services; do
    refuse "$middle" 'workflows/|app/' "$middle never includes workflows or app"
done
refuse workflows 'app/' "workflows never include app"
refuse . '\.\./' "includes are named from src/, not relative to the including file"

if ((failed)); then
    echo "See docs/architecture.md for the layers." >&2
    exit 1
fi
echo "Layers: no include across layers."
