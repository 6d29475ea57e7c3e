#!/usr/bin/env bash
# Sets up and builds the app (only the app: the test command builds the
# rest), then starts it. Setup steps whose inputs did not change are skipped
# (scripts/setup.sh); QUORVEL_SKIP_SETUP=1 skips setup and build outright and
# starts the app as last built.
# Pass --lectorix to start the lecture edition.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${QUORVEL_SKIP_SETUP:-0}" = 1 ]; then
    if [ ! -x "$root/build/quorvel" ]; then
        echo "run-app: build/quorvel is not built yet; run without QUORVEL_SKIP_SETUP=1 once" >&2
        exit 1
    fi
else
    bash "$root/scripts/setup.sh" --app
fi
# The on-device speech model that setup-model.sh installed, unless another folder is given.
export QUORVEL_MODELS_DIR="${QUORVEL_MODELS_DIR:-$root/.cache/models}"
program=quorvel
if [ "${1:-}" = "--lectorix" ]; then
    program=lectorix
    shift
fi
exec "$root/build/$program" "$@"
