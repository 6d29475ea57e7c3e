#!/usr/bin/env bash
# Sets up the shared server of a team on this machine (Debian 12), or
# upgrades it in place when run again: installs PostgreSQL when missing,
# starts its cluster, creates the database (default "quorvel") and the roles,
# and applies server/*.sql. See docs/server.md.
#   bash scripts/run-server.sh [database]
# With QUORVEL_SERVER_ADMIN set to libpq's connection parameters of an
# administrator ("host=db.example.org user=admin sslmode=verify-full"), it
# sets up that existing server instead and installs nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
database="${1:-quorvel}"

as_postgres=()
if [ -z "${QUORVEL_SERVER_ADMIN:-}" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! command -v pg_lsclusters >/dev/null; then
        echo "Installing PostgreSQL"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends postgresql
    fi
    version="$(ls /usr/lib/postgresql | sort -V | tail -n 1)"
    if ! pg_lsclusters -h | grep -q "^$version main"; then
        $sudo pg_createcluster "$version" main
    fi
    pg_lsclusters -h | grep -q "^$version main .* online" || $sudo pg_ctlcluster "$version" main start
    as_postgres=($sudo runuser -u postgres --)
    [ -z "$sudo" ] || as_postgres=(sudo -u postgres)
    admin="dbname=postgres"
else
    admin="$QUORVEL_SERVER_ADMIN dbname=postgres"
fi

psql_admin() {
    "${as_postgres[@]}" psql "$admin" -v ON_ERROR_STOP=1 -qAt "$@"
}

# psql's :'name' quotes the value as a literal, :"name" as an identifier.
if [ -z "$(psql_admin -v name="$database" <<<"SELECT 1 FROM pg_database WHERE datname = :'name'")" ]; then
    echo "Creating the database $database"
    psql_admin -v name="$database" <<<'CREATE DATABASE :"name"'
fi
echo "Applying the schema to $database"
# The set-up's own sessions have no time limits: an upgrade may wait for the
# app's locks and take its time.
for file in "$root"/server/[0-9]*.sql; do
    "${as_postgres[@]}" psql "${admin/dbname=postgres/dbname=$database}" -v ON_ERROR_STOP=1 -q \
        -c "SET client_min_messages = warning" -c "SET lock_timeout = 0" -c "SET statement_timeout = 0" \
        -f "$file" </dev/null
done
# The anonymous role may only sign up and look up the role of an address.
# Its password is public, and every role may change its own: whoever
# reaches the port could change it and lock everyone out of signing up and
# in. So the server lets it in without one (pg_hba.conf: trust, over TLS
# across a network), and the stored password only serves a server set up
# by hand without those lines (docs/server.md, "TLS and logins").
"${as_postgres[@]}" psql "${admin/dbname=postgres/dbname=$database}" -v ON_ERROR_STOP=1 -q \
    -c "ALTER ROLE quorvel_anonymous PASSWORD 'quorvel-anonymous'" </dev/null
if [ -z "${QUORVEL_SERVER_ADMIN:-}" ]; then
    hba="$(psql_admin <<<'SHOW hba_file')"
    if ! "${as_postgres[@]}" grep -q '^# quorvel: the anonymous login' "$hba"; then
        echo "Letting the anonymous login in without its password ($hba)"
        # First lines win: these come before the file's own.
        "${as_postgres[@]}" sh -c 'tmp="$1.quorvel"; { printf "%s\n" \
            "# quorvel: the anonymous login, whose password is public (docs/server.md)" \
            "local   all  quorvel_anonymous             trust" \
            "host    all  quorvel_anonymous  samehost   trust" \
            "hostssl all  quorvel_anonymous  all        trust"; cat "$1"; } >"$tmp" && chmod --reference="$1" "$tmp" && mv "$tmp" "$1"' _ "$hba"
        psql_admin <<<'SELECT pg_reload_conf()' >/dev/null
    fi
elif [ -z "$(psql_admin <<<"SELECT 1 FROM pg_hba_file_rules WHERE auth_method = 'trust' AND 'quorvel_anonymous' = ANY (user_name) LIMIT 1" 2>/dev/null)" ]; then
    echo "warning: pg_hba.conf does not let quorvel_anonymous in without its password: anyone who" \
        "reaches the port may change that password and stop sign-up and sign-in (docs/server.md, \"TLS and logins\")." >&2
fi
# Time limits for every session in the database (the app's own sessions
# start with the same ones, which no role's defaults change: PgConnection),
# and a share of the server's connections for the anonymous role; each account's login roles have theirs from server/5-accounts.sql.
# One colleague's open transaction makes the others' writes fail after
# lock_timeout with the reason, instead of waiting for it without limit
# (docs/server.md, "Time and connection limits").
psql_admin -v name="$database" <<'SQL'
ALTER DATABASE :"name" SET lock_timeout = '4s';
ALTER DATABASE :"name" SET statement_timeout = '20s';
ALTER DATABASE :"name" SET idle_in_transaction_session_timeout = '10s';
ALTER ROLE quorvel_anonymous CONNECTION LIMIT 30;
-- Each app database's share of the server's connections: two thirds, so
-- that the accounts of one database cannot starve another database's.
SELECT format('ALTER DATABASE %I CONNECTION LIMIT %s', :'name',
              greatest(10, current_setting('max_connections')::int * 2 / 3))
\gexec
SQL
# Only the app's roles connect to the database, and they connect to no other
# database of the cluster (where the catalogs would list every role and
# session): PostgreSQL lets PUBLIC connect to every new database.
# CONNECT goes to this database's own group of logins, not to quorvel_user
# (which every app database of the cluster shares, and earlier versions
# granted it to).
group="$("${as_postgres[@]}" psql "${admin/dbname=postgres/dbname=$database}" -v ON_ERROR_STOP=1 -qAt \
    -c "SELECT quorvel.database_group()" </dev/null)"
psql_admin -v name="$database" -v group="$group" <<'SQL'
REVOKE CONNECT, TEMPORARY ON DATABASE :"name" FROM PUBLIC;
REVOKE CONNECT ON DATABASE :"name" FROM quorvel_user;
GRANT CONNECT ON DATABASE :"name" TO :"group", quorvel_anonymous;
SQL
if [ -z "${QUORVEL_SERVER_ADMIN:-}" ]; then
    # The cluster is this script's: its own databases are closed too.
    psql_admin <<<'REVOKE CONNECT ON DATABASE postgres, template1 FROM PUBLIC'
else
    others="$(psql_admin -v name="$database" <<'SQL'
SELECT string_agg(datname, ', ') FROM pg_database
WHERE datallowconn AND datname <> :'name' AND has_database_privilege('public', oid, 'CONNECT')
SQL
)"
    [ -z "$others" ] || echo "warning: every login, the app's included, may connect to: $others." \
        "Revoke CONNECT on them from PUBLIC (docs/server.md, \"What a login reaches\")." >&2
fi
# The watch of overdue sessions: one session of the owner in the database
# that ends, every second, the app's sessions past their bounds (a
# transaction left open or idle, an anonymous session held), which no
# session can lift for itself (docs/server.md, "Time and connection limits").
# A service of systemd where systemd runs the machine, else a process of
# this script's own in the background.
if [ -z "${QUORVEL_SERVER_ADMIN:-}" ] && [ -d /run/systemd/system ]; then
    unit="$(systemd-escape --template=quorvel-watch@.service "$database")"
    $sudo tee /etc/systemd/system/quorvel-watch@.service >/dev/null <<'UNIT'
[Unit]
Description=Quorvel: ends overdue sessions in the app database %I
After=postgresql.service

[Service]
User=postgres
Environment="PGOPTIONS=-c statement_timeout=0 -c lock_timeout=0 -c idle_in_transaction_session_timeout=0 -c client_connection_check_interval=1000"
ExecStart=/usr/bin/psql -X -q -d %I -c "CALL quorvel.watch_sessions()"
Restart=always
RestartSec=1

[Install]
WantedBy=multi-user.target
UNIT
    $sudo systemctl daemon-reload
    $sudo systemctl enable --now "$unit" >/dev/null 2>&1
    $sudo systemctl restart "$unit"
    echo "The watch of overdue sessions runs as the service $unit"
else
    watch=("$root/scripts/watch-sessions.sh" "$database")
    [ -n "${QUORVEL_SERVER_ADMIN:-}" ] || watch=("${as_postgres[@]}" "${watch[@]}")
    setsid "${watch[@]}" </dev/null >/dev/null 2>&1 &
    echo "The watch of overdue sessions runs in the background (scripts/watch-sessions.sh $database)"
fi
echo "The server is ready: database $database. Point the app at it as docs/server.md describes."
