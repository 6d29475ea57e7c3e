-- Accounts: each one a login role whose password the server keeps as a
-- SCRAM verifier. Signing up is the one thing the anonymous role may do
-- beside finding the role of an e-mail address to sign in as. The client
-- computes the verifier (libpq's PQencryptPasswordConn), so the password
-- itself never reaches the server; a plain password is refused.
-- The owner running these files needs CREATEROLE (run-server.sh uses the
-- superuser).

-- Further logins of an account (one per computer, for resuming a session
-- without keeping the password): their roles and the account's uid.
CREATE TABLE IF NOT EXISTS quorvel.logins (
    role_name name PRIMARY KEY,
    uid text NOT NULL REFERENCES quorvel.accounts (uid) ON DELETE CASCADE
);
REVOKE ALL ON quorvel.logins FROM PUBLIC;
-- When each login was made: the oldest goes first when an account has
-- made too many (add_login). Logins of earlier versions count as made now.
ALTER TABLE quorvel.logins ADD COLUMN IF NOT EXISTS made_at timestamptz NOT NULL DEFAULT clock_timestamp();

CREATE OR REPLACE FUNCTION quorvel.current_uid() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT uid FROM quorvel.accounts WHERE role_name = session_user
    UNION ALL
    SELECT uid FROM quorvel.logins WHERE role_name = session_user
    LIMIT 1
$$;

CREATE OR REPLACE FUNCTION quorvel.check_verifier(verifier text) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF verifier IS NULL OR verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
        RAISE EXCEPTION 'a SCRAM-SHA-256 verifier is required, never a password' USING ERRCODE = '22023';
    END IF;
END
$$;

-- How many connections one login (an account's, or one computer's) may
-- hold at once: the app uses two or three per running copy, so one login
-- cannot take the server's connections from everyone else (docs/server.md,
-- "Time and connection limits").
CREATE OR REPLACE FUNCTION quorvel.login_connection_limit() RETURNS integer
LANGUAGE sql IMMUTABLE AS 'SELECT 8';

-- How many computers' logins one account keeps: with the connections of
-- each, what one account may hold of the server (the account's own role,
-- used only to sign in, has as many again).
CREATE OR REPLACE FUNCTION quorvel.account_login_limit() RETURNS integer
LANGUAGE sql IMMUTABLE AS 'SELECT 5';

-- The group of this database's logins, the one that run-server.sh lets
-- connect (with the anonymous role): quorvel_user belongs to the whole
-- cluster, so CONNECT granted to it would let the accounts of one app
-- database connect to every other app database of the cluster. Made when
-- first needed (a database copied under a new name has none yet).
CREATE OR REPLACE FUNCTION quorvel.database_group() RETURNS name
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    database_name text := current_database();
    group_name name := 'quorvel_in_'
        || CASE WHEN octet_length(database_name) <= 52 THEN database_name ELSE md5(database_name) END;
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = group_name) THEN
        BEGIN
            EXECUTE format('CREATE ROLE %I NOLOGIN', group_name);
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL; -- made meanwhile by another sign-up
        END;
    END IF;
    RETURN group_name;
END
$$;

-- A login role in the group of accounts, with the verifier as its password.
CREATE OR REPLACE FUNCTION quorvel.create_login(role_name text, verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.check_verifier(verifier);
    -- Role names cannot be bound parameters: %I and %L quote them.
    EXECUTE format('CREATE ROLE %I LOGIN IN ROLE quorvel_user, %I PASSWORD %L CONNECTION LIMIT %s', role_name,
                   quorvel.database_group(), verifier, quorvel.login_connection_limit());
END
$$;

-- The logins made by earlier versions: without a limit, outside the
-- database's group.
DO $$
DECLARE
    login_role name;
BEGIN
    FOR login_role IN SELECT r.rolname FROM pg_catalog.pg_roles r
                      WHERE r.rolname IN (SELECT a.role_name FROM quorvel.accounts a
                                          UNION ALL SELECT l.role_name FROM quorvel.logins l) LOOP
        EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', login_role, quorvel.login_connection_limit());
        EXECUTE format('GRANT %I TO %I', quorvel.database_group(), login_role);
    END LOOP;
END
$$;

-- The same-address key and the skeleton (server/3-access.sql) of every
-- account's address, for sign-up to look up.
CREATE INDEX IF NOT EXISTS accounts_same_address ON quorvel.accounts (quorvel.same_address_key(email));
-- The key's definition may have changed with this file.
REINDEX INDEX quorvel.accounts_same_address;
CREATE INDEX IF NOT EXISTS accounts_address_skeleton ON quorvel.accounts (quorvel.address_skeleton(email));
REINDEX INDEX quorvel.accounts_address_skeleton;

-- Creates the account; returns its uid (28 letters and digits). Errors:
-- 23505 e-mail in use (the same address in the normalized form), 22023
-- invalid e-mail, an address that could pass for another, or no verifier.
CREATE OR REPLACE FUNCTION quorvel.create_account(email text, verifier text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    uid text := substr(replace(gen_random_uuid()::text, '-', ''), 1, 28);
    role text := 'quorvel_' || uid;
    flaw text;
    key text;
BEGIN
    PERFORM quorvel.end_overdue_sessions();
    IF email IS NULL OR email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' THEN
        RAISE EXCEPTION 'invalid e-mail address' USING ERRCODE = '22023';
    END IF;
    flaw := quorvel.address_flaw(email);
    IF flaw IS NOT NULL THEN
        RAISE EXCEPTION 'an e-mail address with % could pass for another', flaw USING ERRCODE = '22023';
    END IF;
    -- Two sign-ups of the same address wait for each other here, so the
    -- second finds the first's account.
    key := quorvel.same_address_key(email);
    PERFORM pg_advisory_xact_lock(hashtext('quorvel.accounts: ' || key));
    IF EXISTS (SELECT FROM quorvel.accounts a WHERE quorvel.same_address_key(a.email) = key) THEN
        RAISE EXCEPTION 'e-mail address in use' USING ERRCODE = '23505';
    END IF;
    IF EXISTS (SELECT FROM quorvel.accounts a
               WHERE quorvel.address_skeleton(a.email) = quorvel.address_skeleton(create_account.email)) THEN
        RAISE EXCEPTION 'an e-mail address that looks like an existing account''s could pass for it'
            USING ERRCODE = '22023';
    END IF;
    INSERT INTO quorvel.accounts (role_name, uid, email) VALUES (role, uid, lower(email));
    PERFORM quorvel.create_login(role, verifier);
    RETURN uid;
END
$$;

-- The role to sign in as with an e-mail address; NULL when there is none.
-- The address as stored first: an account made before addresses were
-- compared in the normalized form signs in with the address it was made with.
CREATE OR REPLACE FUNCTION quorvel.role_of(email text) RETURNS name
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.end_overdue_sessions();
    RETURN (SELECT found.role_name FROM (
                SELECT a.role_name, 0 AS rank FROM quorvel.accounts a WHERE a.email = lower($1)
                UNION ALL
                SELECT a.role_name, 1 FROM quorvel.accounts a
                WHERE quorvel.same_address_key(a.email) = quorvel.same_address_key($1)
            ) found
            ORDER BY found.rank, found.role_name
            LIMIT 1);
END
$$;

-- A further login of the connected account (for this computer's resuming);
-- returns its role name.
CREATE OR REPLACE FUNCTION quorvel.add_login(verifier text) RETURNS name
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    account_uid text := quorvel.current_uid();
    role text;
    oldest name;
BEGIN
    IF account_uid IS NULL THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    role := 'quorvel_' || account_uid || '_' || substr(replace(gen_random_uuid()::text, '-', ''), 1, 12);
    -- One account's sign-ins at once wait for each other here, so that
    -- together they keep no more logins than the limit.
    PERFORM 1 FROM quorvel.accounts a WHERE a.uid = account_uid FOR UPDATE;
    -- A new computer's login ends the oldest beyond the limit (and its
    -- connections), rather than locking the account out of a computer it
    -- may no longer have.
    FOR oldest IN SELECT l.role_name FROM quorvel.logins l WHERE l.uid = account_uid
                  ORDER BY l.made_at DESC, l.role_name OFFSET quorvel.account_login_limit() - 1 LOOP
        DELETE FROM quorvel.logins l WHERE l.role_name = oldest;
        PERFORM quorvel.disable_login(oldest);
    END LOOP;
    INSERT INTO quorvel.logins (role_name, uid) VALUES (role, account_uid);
    PERFORM quorvel.create_login(role, verifier);
    RETURN role;
END
$$;

-- A role that logs in no more; it stays until an administrator drops it
-- (a connected role cannot be dropped). Its other open connections end, so
-- that a disabled login holds none of the server's (the calling one ends
-- when its caller closes it).
CREATE OR REPLACE FUNCTION quorvel.disable_login(role_name text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', role_name);
    BEGIN
        PERFORM pg_terminate_backend(a.pid) FROM pg_stat_activity a
        WHERE a.usename = disable_login.role_name AND a.pid <> pg_backend_pid();
    EXCEPTION WHEN insufficient_privilege THEN
        NULL; -- an owner without pg_signal_backend: the connections end with their clients
    END;
END
$$;

-- Ends the connected further login (signing out on one computer).
CREATE OR REPLACE FUNCTION quorvel.end_login() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM quorvel.logins WHERE role_name = session_user) THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    DELETE FROM quorvel.logins WHERE role_name = session_user;
    PERFORM quorvel.disable_login(session_user);
END
$$;

-- Deletes the connected account: its row and its further logins; none of
-- its roles logs in again. Its documents are deleted by the client before.
CREATE OR REPLACE FUNCTION quorvel.delete_account() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    account_uid text := quorvel.current_uid();
    login_role text;
BEGIN
    IF account_uid IS NULL THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    FOR login_role IN SELECT a.role_name FROM quorvel.accounts a WHERE a.uid = account_uid
                      UNION ALL SELECT l.role_name FROM quorvel.logins l WHERE l.uid = account_uid LOOP
        PERFORM quorvel.disable_login(login_role);
    END LOOP;
    DELETE FROM quorvel.accounts a WHERE a.uid = account_uid;
END
$$;

-- Each account's directory entry, of the address it signs in with: keyed
-- when the account is made or its address changes, and for the accounts of
-- earlier versions here.
CREATE OR REPLACE FUNCTION quorvel.set_directory_key() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.directory_key := quorvel.directory_key(quorvel.address_key(NEW.email));
    RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS accounts_directory_key ON quorvel.accounts;
CREATE TRIGGER accounts_directory_key BEFORE INSERT OR UPDATE OF email ON quorvel.accounts
    FOR EACH ROW EXECUTE FUNCTION quorvel.set_directory_key();
UPDATE quorvel.accounts SET email = email WHERE directory_key IS NULL;

-- What clients publish in the directory keeps no row: the entries are the
-- accounts' (quorvel.stored). Rows earlier versions kept (unkeyed hashes of
-- addresses, and addresses claimed by others) go.
CREATE OR REPLACE FUNCTION quorvel.skip_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS documents_no_directory ON quorvel.documents;
CREATE TRIGGER documents_no_directory BEFORE INSERT OR UPDATE ON quorvel.documents
    FOR EACH ROW WHEN (NEW.collection = 'email-directory') EXECUTE FUNCTION quorvel.skip_row();
DELETE FROM quorvel.documents WHERE collection = 'email-directory';

-- How long an app session may go past what the app itself ever does before
-- the server ends it (quorvel.end_overdue_sessions, run by the clock by
-- quorvel.watch_sessions). The time limits a session starts with are its
-- own settings, which it may lift (SET idle_in_transaction_session_timeout
-- = 0): these bounds it cannot. The app never leaves a transaction open
-- between statements and bounds each statement to 20 s. Only the owner
-- changes them (tests make them short).
CREATE TABLE IF NOT EXISTS quorvel.session_bounds (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    idle_in_transaction interval NOT NULL DEFAULT '10 s',
    open_transaction interval NOT NULL DEFAULT '30 s'
);
-- The anonymous login's sessions sign up or find a role within a moment
-- (the app opens one per call): one connected longer, busy or not, only
-- holds one of the login's few connections from everyone else. Earlier
-- versions bounded only idle ones (idle_anonymous), which a stranger keeps
-- from idling with a query a second.
ALTER TABLE quorvel.session_bounds DROP COLUMN IF EXISTS idle_anonymous;
ALTER TABLE quorvel.session_bounds ADD COLUMN IF NOT EXISTS anonymous_session interval NOT NULL DEFAULT '10 s';
-- How often the watch (quorvel.watch_sessions) looks: a session is ended at
-- most this long after it passed its bound.
ALTER TABLE quorvel.session_bounds ADD COLUMN IF NOT EXISTS check_every interval NOT NULL DEFAULT '1 s';
INSERT INTO quorvel.session_bounds DEFAULT VALUES ON CONFLICT DO NOTHING;
REVOKE ALL ON quorvel.session_bounds FROM PUBLIC;

-- Ends the sessions of the app's roles (accounts, computers' logins, the
-- anonymous one) in this database whose transaction sits idle longer than
-- the bound, or has been open longer than any of the app's statements may
-- run: they hold locks that stall everyone else's writes; and the
-- anonymous login's sessions connected past their bound. Run every
-- check_every by the watch, and also called by a client whose write ran
-- out of time behind a lock (before it says the server was busy) and by
-- every sign-up and look-up of a role to sign in as. Returns how many
-- sessions it ended. Ends nothing of the owner's or an administrator's
-- sessions, nor the caller's own.
CREATE OR REPLACE FUNCTION quorvel.end_overdue_sessions() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    bounds quorvel.session_bounds;
    ended integer := 0;
    overdue integer;
BEGIN
    SELECT * INTO bounds FROM quorvel.session_bounds;
    FOR overdue IN SELECT a.pid FROM pg_stat_activity a
                   WHERE a.datname = current_database() AND a.pid <> pg_backend_pid()
                     AND a.usesysid IS NOT NULL
                     AND (pg_has_role(a.usesysid, 'quorvel_user', 'MEMBER')
                          OR a.usename = 'quorvel_anonymous')
                     AND NOT (SELECT r.rolsuper FROM pg_roles r WHERE r.oid = a.usesysid)
                     AND ((a.state LIKE 'idle in transaction%'
                           AND clock_timestamp() - a.state_change > bounds.idle_in_transaction)
                          OR clock_timestamp() - a.xact_start > bounds.open_transaction
                          OR (a.usename = 'quorvel_anonymous'
                              AND clock_timestamp() - a.backend_start > bounds.anonymous_session)) LOOP
        IF pg_terminate_backend(overdue) THEN
            ended := ended + 1;
        END IF;
    END LOOP;
    RETURN ended;
EXCEPTION WHEN insufficient_privilege THEN
    RETURN 0; -- an owner without pg_signal_backend: the bounds stay the sessions' own
END
$$;

-- The watch: ends overdue sessions every check_every, for as long as the
-- calling session lives, so that the bounds hold by the clock and not only
-- when a write or a sign-in runs into them. run-server.sh keeps one
-- session of the owner in it per app database (docs/server.md, "Time and
-- connection limits"). A procedure, to commit between looks: the
-- activity a transaction sees is the one of its start. (Transaction control
-- rules out a SET clause: every name is qualified instead.)
CREATE OR REPLACE PROCEDURE quorvel.watch_sessions()
LANGUAGE plpgsql AS $$
DECLARE
    pause interval;
BEGIN
    LOOP
        PERFORM quorvel.end_overdue_sessions();
        SELECT b.check_every INTO pause FROM quorvel.session_bounds b;
        COMMIT;
        PERFORM pg_catalog.pg_sleep(pg_catalog.date_part('epoch', pause));
        COMMIT;
    END LOOP;
END
$$;
REVOKE ALL ON PROCEDURE quorvel.watch_sessions() FROM PUBLIC;

-- Accounts and the anonymous role call only what is granted here, also on a
-- database set up by an earlier version that granted more.
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA quorvel FROM PUBLIC, quorvel_user, quorvel_anonymous;
REVOKE ALL ON ALL TABLES IN SCHEMA quorvel FROM quorvel_anonymous;
GRANT EXECUTE ON FUNCTION quorvel.get(text, text), quorvel.query(text, jsonb), quorvel.tree(text),
    quorvel.commit(jsonb, jsonb), quorvel.readable(text, text, jsonb), quorvel.add_login(text),
    quorvel.current_uid(), quorvel.end_login(), quorvel.delete_account(), quorvel.end_overdue_sessions()
    TO quorvel_user;
-- Signed out: signing up, and the one look-up of an address that signing in needs.
GRANT EXECUTE ON FUNCTION quorvel.create_account(text, text), quorvel.role_of(text) TO quorvel_anonymous;

-- The activity statistics, table sizes and the planner's row estimates
-- count the rows of every table (accounts, computers' logins, documents) and
-- the database's open sessions for anyone: closed to PUBLIC, as far as
-- PostgreSQL lets a superuser (the server's own functions and the owner
-- still read them). pg_class keeps every column but the row and page
-- estimates.
CREATE OR REPLACE FUNCTION quorvel.close_statistics() RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    target text;
BEGIN
    FOR target IN SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c
                  JOIN pg_namespace n ON n.oid = c.relnamespace
                  WHERE n.nspname = 'pg_catalog' AND c.relkind = 'v'
                    AND (c.relname LIKE 'pg\_stat\_%' OR c.relname LIKE 'pg\_statio\_%') LOOP
        EXECUTE format('REVOKE SELECT ON %s FROM PUBLIC', target);
    END LOOP;
    FOR target IN SELECT p.oid::regprocedure::text FROM pg_proc p
                  WHERE p.pronamespace = 'pg_catalog'::regnamespace
                    AND (p.proname LIKE 'pg\_stat\_get\_%'
                         OR p.proname IN ('pg_relation_size', 'pg_total_relation_size', 'pg_table_size',
                                          'pg_indexes_size', 'pg_database_size')) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', target);
    END LOOP;
    REVOKE SELECT ON pg_catalog.pg_class FROM PUBLIC;
    EXECUTE (SELECT format('GRANT SELECT (%s) ON pg_catalog.pg_class TO PUBLIC', string_agg(quote_ident(attname), ', '))
             FROM pg_attribute
             WHERE attrelid = 'pg_catalog.pg_class'::regclass AND attnum > 0 AND NOT attisdropped
               AND attname NOT IN ('reltuples', 'relpages', 'relallvisible'));
END
$$;
REVOKE ALL ON FUNCTION quorvel.close_statistics() FROM PUBLIC;

-- Built-ins no app role needs, closed to PUBLIC as far as a superuser may:
-- advisory locks (whoever holds the lock of an address's key, a plain
-- hash, would stall that address's sign-up; create_account takes it as the
-- owner), large objects (bytes stored outside every account and rule), and
-- the cluster's write activity (transaction ids and snapshots, commit
-- status, WAL positions, the notice queue's fill), which tells a stranger
-- when and how much others write.
CREATE OR REPLACE FUNCTION quorvel.close_builtins() RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    target text;
BEGIN
    FOR target IN SELECT p.oid::regprocedure::text FROM pg_proc p
                  WHERE p.pronamespace = 'pg_catalog'::regnamespace
                    AND (p.proname LIKE 'pg\_%advisory\_%'
                         OR p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite')
                         OR p.proname LIKE 'txid\_%' OR p.proname LIKE 'pg\_current\_%'
                         OR p.proname LIKE 'pg\_last\_%'
                         OR p.proname IN ('pg_xact_status', 'pg_xact_commit_timestamp',
                                          'pg_xact_commit_timestamp_origin', 'pg_notification_queue_usage',
                                          'pg_snapshot_xmin', 'pg_snapshot_xmax', 'pg_snapshot_xip',
                                          'pg_visible_in_snapshot', 'pg_export_snapshot')
                         OR (p.proname IN ('age', 'mxid_age') AND p.proargtypes = '28'::oidvector)) LOOP
        EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', target);
    END LOOP;
END
$$;
REVOKE ALL ON FUNCTION quorvel.close_builtins() FROM PUBLIC;

-- Temporary tables are storage outside every account's rules: no app role
-- makes them (run-server.sh revokes the right on the database as well).
DO $$
BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
END
$$;

-- Whoever reaches the port with the anonymous login, or an account's,
-- lists no roles (the accounts) and sees no sessions (who is online) in
-- this database: the catalogs that name them are closed to PUBLIC. Only a
-- superuser may change the catalogs' rights; another owner is told.
DO $$
BEGIN
    IF (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN
        REVOKE SELECT ON pg_catalog.pg_authid, pg_catalog.pg_roles, pg_catalog.pg_user, pg_catalog.pg_group,
            pg_catalog.pg_auth_members, pg_catalog.pg_shadow, pg_catalog.pg_stat_activity,
            pg_catalog.pg_stat_ssl, pg_catalog.pg_stat_gssapi, pg_catalog.pg_shdepend,
            pg_catalog.pg_db_role_setting, pg_catalog.pg_user_mappings, pg_catalog.pg_prepared_xacts,
            pg_catalog.pg_locks
            FROM PUBLIC;
        REVOKE EXECUTE ON FUNCTION pg_catalog.pg_get_userbyid(oid), pg_catalog.pg_stat_get_activity(integer),
            pg_catalog.pg_stat_get_backend_idset(), pg_catalog.pg_stat_get_backend_userid(integer),
            pg_catalog.pg_stat_get_backend_pid(integer), pg_catalog.pg_stat_get_backend_dbid(integer),
            pg_catalog.pg_stat_get_backend_activity(integer), pg_catalog.pg_stat_get_backend_client_addr(integer),
            pg_catalog.pg_stat_get_backend_activity_start(integer)
            FROM PUBLIC;
        PERFORM quorvel.close_statistics();
        PERFORM quorvel.close_builtins();
    ELSE
        RAISE WARNING 'Not a superuser: the catalogs that list roles and sessions stay open to every login (docs/server.md)';
    END IF;
END
$$;
