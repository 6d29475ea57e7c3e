#!/usr/bin/env bash
# Sets up two app databases with scripts/run-server.sh on a private
# PostgreSQL server (as an administrator's server) and checks what the
# script promises the app's roles: bounded waits and connections, and an
# account of one database that cannot connect to the other.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# The test command's server when it runs (a server of our own costs seconds
# of CPU time to make), else a private one.
source "$root/scripts/test-postgres.sh"
if [ -z "${QUORVEL_TEST_POSTGRES:-}" ]; then
    trap stop_test_postgres EXIT
    start_test_postgres
    [ -n "${QUORVEL_TEST_POSTGRES:-}" ] || { echo "skipped: PostgreSQL is missing"; exit 0; }
fi
owner() { psql "$QUORVEL_TEST_POSTGRES dbname=postgres" -qAt "$@"; }
socket="$(owner -c "SHOW unix_socket_directories")"
team_a="run_server_a_$$"
team_b="run_server_b_$$"
# The script bounds the anonymous role's connections for the whole cluster;
# the other suites sharing the test server expect no such bound.
# The watches run-server.sh starts keep their pids here; they end by pid.
export QUORVEL_WATCH_DIR="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-watch.XXXXXX")"
cleanup() {
    local pidfile
    for pidfile in "$QUORVEL_WATCH_DIR"/*.pid; do
        [ -f "$pidfile" ] && kill -- "-$(cat "$pidfile")" 2>/dev/null
    done
    rm -rf "$QUORVEL_WATCH_DIR"
    owner -c "ALTER ROLE quorvel_anonymous CONNECTION LIMIT -1" -c "DROP DATABASE IF EXISTS $team_a WITH (FORCE)" \
        -c "DROP DATABASE IF EXISTS $team_b WITH (FORCE)" >/dev/null 2>&1
}
trap 'cleanup; stop_test_postgres' EXIT
failures=0
expect() { # what, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1: expected «$2», got «$3»" >&2
        failures=$((failures + 1))
    fi
}

# team_a twice: the set-up runs again on a database it made.
for database in "$team_a" "$team_a" "$team_b"; do
    QUORVEL_SERVER_ADMIN="$QUORVEL_TEST_POSTGRES" bash "$root/scripts/run-server.sh" "$database" >/dev/null 2>&1 ||
        { echo "FAILED: run-server.sh $database" >&2; exit 1; }
done

anonymous="host=$socket user=quorvel_anonymous password=quorvel-anonymous"
expect "time limits of a session in the app's database" "4s 20s 10s" \
    "$(psql "$anonymous dbname=$team_a" -qAt -c "SHOW lock_timeout" -c "SHOW statement_timeout" \
        -c "SHOW idle_in_transaction_session_timeout" | tr '\n' ' ' | sed 's/ $//')"

# An account of team_a, signed up as the app does (with a SCRAM verifier).
verifier="$(owner -c "SET password_encryption = 'scram-sha-256'" \
    -c "CREATE ROLE verifier_maker_$$ PASSWORD 'ann-secret'" -c "SELECT rolpassword FROM pg_authid WHERE rolname = 'verifier_maker_$$'" \
    -c "DROP ROLE verifier_maker_$$" | grep '^SCRAM')"
psql "$anonymous dbname=$team_a" -qAt -v verifier="$verifier" >/dev/null \
    <<<"SELECT quorvel.create_account('ann@example.org', :'verifier')"
role="$(psql "$anonymous dbname=$team_a" -qAt -c "SELECT quorvel.role_of('ann@example.org')")"
ann="host=$socket user=$role password=ann-secret"
expect "the account signs in to its own database" "t" \
    "$(psql "$ann dbname=$team_a" -qAt -c "SELECT quorvel.current_uid() IS NOT NULL" 2>&1)"
expect "the account connects to another app database of the cluster" "refused" \
    "$(psql "$ann dbname=$team_b" -qAt -c "SELECT 1" >/dev/null 2>&1 && echo connected || echo refused)"
expect "connection limits of the anonymous role and the account" "30 8" \
    "$(owner -c "SELECT rolconnlimit FROM pg_roles WHERE rolname IN ('quorvel_anonymous', '$role') ORDER BY rolname = 'quorvel_anonymous' DESC" |
        tr '\n' ' ' | sed 's/ $//')"

expect "each app database's share of the server's connections" "133 133" \
    "$(owner -c "SELECT datconnlimit FROM pg_database WHERE datname IN ('$team_a', '$team_b')" | tr '\n' ' ' | sed 's/ $//')"
expect "the anonymous role makes a temporary table" "refused" \
    "$(psql "$anonymous dbname=$team_a" -qAt -c "CREATE TEMPORARY TABLE hoard (data bytea)" >/dev/null 2>&1 &&
        echo made || echo refused)"
expect "the anonymous role holds an advisory lock" "refused" \
    "$(psql "$anonymous dbname=$team_a" -qAt -c "SELECT pg_advisory_lock(1)" >/dev/null 2>&1 && echo held || echo refused)"

# One watch of overdue sessions per database, however often the set-up ran.
watches() {
    owner -c "SELECT datname, count(*) FROM pg_stat_activity WHERE query = 'CALL quorvel.watch_sessions()'
              AND datname IN ('$team_a', '$team_b') GROUP BY datname ORDER BY datname" | tr '\n' ' ' | sed 's/ $//'
}
for attempt in $(seq 50); do
    [ "$(watches)" = "$team_a|1 $team_b|1" ] && break
    sleep 0.1
done
expect "one watch of overdue sessions in each database" "$team_a|1 $team_b|1" "$(watches)"

[ "$failures" -eq 0 ] && echo "run-server.sh: all checks passed"
exit "$failures"
