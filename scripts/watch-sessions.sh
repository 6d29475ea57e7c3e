#!/usr/bin/env bash
# Keeps the server's watch of overdue sessions (quorvel.watch_sessions, see
# docs/server.md, "Time and connection limits") running in one app database
# where systemd does not: one psql session of the owner, started again a
# second after it ends (a server restart, a network outage), until the
# database is dropped. run-server.sh starts it in the background; one runs
# per server and database (a lock in the watch folder), its pid and log
# beside the lock.
#   bash scripts/watch-sessions.sh <database>
# QUORVEL_SERVER_ADMIN as for run-server.sh; QUORVEL_WATCH_DIR the folder
# of the lock, pid and log (default: $XDG_RUNTIME_DIR/quorvel, else
# ~/.local/state/quorvel).
set -uo pipefail
database="$1"
admin="${QUORVEL_SERVER_ADMIN:-}"
folder="${QUORVEL_WATCH_DIR:-${XDG_RUNTIME_DIR:-$HOME/.local/state}/quorvel}"
mkdir -p -m 0700 "$folder"
name="watch-$(printf '%s\n%s' "$admin" "$database" | sha256sum | cut -c 1-16)"
exec 9>>"$folder/$name.lock"
flock -n 9 || exit 0 # one runs already
echo $$ >"$folder/$name.pid"
# The watch's own session has no time limits: it runs for as long as the
# watch does. The server ends it within a second of this process going.
export PGOPTIONS="-c statement_timeout=0 -c lock_timeout=0 -c idle_in_transaction_session_timeout=0 -c client_connection_check_interval=1000"
while :; do
    psql "$admin dbname=$database" -X -q -c "CALL quorvel.watch_sessions()" </dev/null
    gone="$(psql "$admin dbname=postgres" -X -qAt -v name="$database" \
        <<<"SELECT count(*) = 0 FROM pg_database WHERE datname = :'name'" 2>/dev/null)"
    [ "$gone" != "t" ] || break
    sleep 1
done
rm -f "$folder/$name.pid"
