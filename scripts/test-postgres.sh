#!/usr/bin/env bash
# A private PostgreSQL server for the tests of the store's server backend, in
# a temporary folder: no TCP port, its socket in that folder, no fsync. The
# owner and the test accounts of tests/support/TestServer (the group
# quorvel_test_trusted) are trusted (only this machine's users reach the
# socket's folder); the accounts the app signs up log in with their
# passwords, and the anonymous role without one, as on a team's server.
# The database "quorvel_template" holds the schema of server/*.sql; each test
# process copies it into a database of its own (tests/support/TestServer),
# where TestServer runs the server's watch of overdue sessions
# (quorvel.watch_sessions, as run-server.sh does in a team's database).
# Source this file, then call start_test_postgres; it exports
# QUORVEL_TEST_POSTGRES (libpq's connection parameters of the server's
# owner). stop_test_postgres ends what start_test_postgres started, by pid.
#
# PostgreSQL refuses to run as root: as root, the server runs as the system
# user "postgres" (that the Debian package makes).

test_postgres_folder=""
test_postgres_pid=""
test_postgres_server_pid=""

start_test_postgres() {
    local root bin user_run=()
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [ -z "$bin" ] || ! command -v psql >/dev/null; then
        echo "warning: PostgreSQL is missing; the store's server tests are skipped" >&2
        return 0
    fi
    test_postgres_folder="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-postgres.XXXXXX")"
    local folder="$test_postgres_folder"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$folder"
        user_run=(runuser -u postgres --)
    fi
    local owner
    owner="$("${user_run[@]}" id -un)"
    if ! "${user_run[@]}" "$bin/initdb" -D "$folder/data" -A trust -U "$owner" --no-sync -E UTF8 \
            --locale=C.UTF-8 >"$folder/initdb.log" 2>&1; then
        echo "warning: initdb failed (see $folder/initdb.log); the store's server tests will fail" >&2
        return 0
    fi
    # The anonymous login is trusted as on a team's server (run-server.sh):
    # its password is public, so the password stored for it plays no part.
    printf 'local all %s trust\nlocal all +quorvel_test_trusted trust\nlocal all quorvel_anonymous trust\nlocal all all scram-sha-256\n' "$owner" |
        "${user_run[@]}" tee "$folder/data/pg_hba.conf" >/dev/null
    "${user_run[@]}" "$bin/postgres" -D "$folder/data" -k "$folder" -c listen_addresses= \
        -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200 \
        >"$folder/postgres.log" 2>&1 &
    test_postgres_pid=$!
    export QUORVEL_TEST_POSTGRES="host=$folder user=$owner"
    local attempt
    for attempt in $(seq 100); do
        psql "$QUORVEL_TEST_POSTGRES dbname=postgres" -qAtc "SELECT 1" >/dev/null 2>&1 && break
        sleep 0.05
    done
    # The server's own pid: runuser passes no signal on.
    test_postgres_server_pid="$(head -n 1 "$folder/data/postmaster.pid" 2>/dev/null)"
    psql "$QUORVEL_TEST_POSTGRES dbname=postgres" -qc "CREATE DATABASE quorvel_template" \
        -c "CREATE ROLE quorvel_test_trusted NOLOGIN" >/dev/null &&
    psql "$QUORVEL_TEST_POSTGRES dbname=quorvel_template" -q -v ON_ERROR_STOP=1 \
        $(for file in "$root"/server/[0-9]*.sql; do printf -- '-f %s ' "$file"; done) \
        -c "ALTER ROLE quorvel_anonymous PASSWORD 'quorvel-anonymous'" >/dev/null 2>"$folder/schema.log" ||
        echo "warning: the test PostgreSQL server did not start (see $folder); its tests will fail" >&2
}

stop_test_postgres() {
    if [ -n "$test_postgres_pid" ]; then
        # SIGQUIT: the immediate shutdown; the data is thrown away anyway.
        kill -QUIT "${test_postgres_server_pid:-$test_postgres_pid}" 2>/dev/null || true
        wait "$test_postgres_pid" 2>/dev/null || true
        test_postgres_pid=""
        test_postgres_server_pid=""
    fi
    if [ -n "$test_postgres_folder" ]; then
        rm -rf "$test_postgres_folder"
        test_postgres_folder=""
    fi
    unset QUORVEL_TEST_POSTGRES
}
