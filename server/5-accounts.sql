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

-- A login role in the group of accounts, with the verifier as its password.
CREATE OR REPLACE FUNCTION quorvel.create_login(role_name text, verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.check_verifier(verifier);
    -- Role names cannot be bound parameters: %I and %L quote them.
    EXECUTE format('CREATE ROLE %I LOGIN IN ROLE quorvel_user PASSWORD %L', role_name, verifier);
END
$$;

-- Creates the account; returns its uid (28 letters and digits). Errors:
-- 23505 e-mail in use, 22023 invalid e-mail or no verifier.
CREATE OR REPLACE FUNCTION quorvel.create_account(email text, verifier text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    uid text := substr(replace(gen_random_uuid()::text, '-', ''), 1, 28);
    role text := 'quorvel_' || uid;
BEGIN
    IF email IS NULL OR email !~ '^[^@[:space:]]+@[^@[:space:]]+\.[^@[:space:]]+$' THEN
        RAISE EXCEPTION 'invalid e-mail address' USING ERRCODE = '22023';
    END IF;
    INSERT INTO quorvel.accounts (role_name, uid, email) VALUES (role, uid, lower(email));
    PERFORM quorvel.create_login(role, verifier);
    RETURN uid;
END
$$;

-- The role to sign in as with an e-mail address; NULL when there is none.
CREATE OR REPLACE FUNCTION quorvel.role_of(email text) RETURNS name
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT role_name FROM quorvel.accounts WHERE email = lower($1)
$$;

-- A further login of the connected account (for this computer's resuming);
-- returns its role name.
CREATE OR REPLACE FUNCTION quorvel.add_login(verifier text) RETURNS name
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    uid text := quorvel.current_uid();
    role text;
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    role := 'quorvel_' || uid || '_' || substr(replace(gen_random_uuid()::text, '-', ''), 1, 12);
    INSERT INTO quorvel.logins (role_name, uid) VALUES (role, uid);
    PERFORM quorvel.create_login(role, verifier);
    RETURN role;
END
$$;

-- A role that logs in no more; it stays until an administrator drops it
-- (a connected role cannot be dropped).
CREATE OR REPLACE FUNCTION quorvel.disable_login(role_name text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    EXECUTE format('ALTER ROLE %I NOLOGIN PASSWORD NULL', role_name);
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

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA quorvel FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quorvel.get(text, text), quorvel.query(text, jsonb), quorvel.tree(text),
    quorvel.commit(jsonb, jsonb), quorvel.readable(text, text, jsonb), quorvel.add_login(text),
    quorvel.current_uid(), quorvel.end_login(), quorvel.delete_account() TO quorvel_user;
GRANT EXECUTE ON FUNCTION quorvel.get(text, text), quorvel.query(text, jsonb), quorvel.tree(text),
    quorvel.commit(jsonb, jsonb), quorvel.create_account(text, text), quorvel.role_of(text) TO quorvel_anonymous;
