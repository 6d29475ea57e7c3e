#!/usr/bin/env bash
# Builds the Debian package of both editions (Quorvel and Lectorix) and
# installs it: the packages and the speech model as the other commands set
# them up, a release build for the prefix /usr in build-package/ (CMake
# preset "package"), the .deb made there by CPack, then installed with apt.
#   bash scripts/make-deb.sh [--no-install]
# --no-install only makes the package (build-package/quorvel_<version>_<arch>.deb).
# Removing it again: apt-get remove quorvel (the users' own data stays in
# their home folders).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" package
(cd "$root/build-package" && rm -f quorvel_*.deb && cpack -G DEB >/dev/null)
package="$(ls "$root"/build-package/quorvel_*.deb)"
echo "Made $package"
[ "${1:-}" = --no-install ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$package"
echo "Installed: start Quorvel or Lectorix from the desktop's launcher, or run quorvel or lectorix."
