#!/usr/bin/env bash
# Sets up and builds the project, then starts the app.
# Pass --lectorix to start the lecture edition.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# The on-device speech model that setup-model.sh installed, unless another folder is given.
export QUORVEL_MODELS_DIR="${QUORVEL_MODELS_DIR:-$root/.cache/models}"
program=quorvel
if [ "${1:-}" = "--lectorix" ]; then
    program=lectorix
    shift
fi
exec "$root/build/$program" "$@"
