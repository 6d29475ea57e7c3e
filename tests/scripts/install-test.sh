#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree as a
# desktop sees it: both launcher entries and both AppStream files pass their
# validators, the icons are there in every size, and each edition, started
# from the prefix (offscreen, in a home of its own, away from the source
# tree), comes up to its window and ends through its exit path on SIGTERM.
#   bash tests/scripts/install-test.sh <build folder>
set -uo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
running=""
trap '[ -n "$running" ] && kill -KILL "$running" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi

[ "$(readlink "$prefix/bin/lectorix")" = quorvel ] || fail "bin/lectorix is not a link to quorvel"
[ -x "$prefix/libexec/quorvel/quorvel-pdf-text" ] || fail "no PDF text reader in libexec/quorvel"
for edition in quorvel lectorix; do
    id="com.velmont.$edition"
    desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "$id.desktop is not valid"
    grep -qx "Exec=$edition" "$prefix/share/applications/$id.desktop" || fail "$id.desktop does not start $edition"
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
        { cat "$work/appstream.log"; fail "$id.metainfo.xml is not valid"; }
    [ -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon for $id"
    for size in 16 22 24 32 48 64 128 256 512; do
        icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
        [ -s "$icon" ] && [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
            fail "no ${size}x${size} PNG icon for $id"
    done
done

# Starts one edition from the prefix: it must answer a second start (which
# it does only once its window is loaded and its event loop runs), then end
# with status 0 on SIGTERM and remove its private temporary folder.
check_start() {
    local edition="$1" home="$work/home-$1"
    mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    local environment=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
        XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}")
    (cd "$work" && exec "${environment[@]}" "$prefix/bin/$edition") >"$work/$edition.log" 2>&1 &
    running=$!
    local attempt started="" lock="$home/data/com.velmont.$edition/instance.lock"
    for attempt in $(seq 120); do
        kill -0 "$running" 2>/dev/null || break
        # Asked only once the first copy holds the data folder: before, the
        # second would take it.
        if [ -e "$lock" ] && (cd "$work" && timeout 30 "${environment[@]}" "$prefix/bin/$edition") >/dev/null 2>&1; then
            started=yes
            break
        fi
        sleep 0.5
    done
    if [ -z "$started" ]; then
        cat "$work/$edition.log"
        fail "the installed $edition did not come up to its window"
        kill -KILL "$running" 2>/dev/null
        running=""
        return
    fi
    local leftover="$home/data/com.velmont.$edition/tmp/$running"
    mkdir -p "$leftover" && touch "$leftover/work-in-progress"
    kill -TERM "$running"
    local status=0
    wait "$running" || status=$?
    running=""
    [ "$status" -eq 0 ] || { cat "$work/$edition.log"; fail "$edition ended with status $status on SIGTERM"; }
    [ ! -e "$leftover" ] || fail "$edition left its private temporary folder on SIGTERM"
}
check_start quorvel
check_start lectorix

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "The installed tree is valid and both editions start from it."
