-- The shared server's tables, roles and change notices. Every file here can
-- run again on an existing database: that is how scripts/run-server.sh
-- upgrades a server in place. Run them in the order of their numbers, as the
-- owner of the database (a superuser, or a role with CREATEROLE).

CREATE SCHEMA IF NOT EXISTS quorvel;

-- Every document of every collection. `collection` is the document's
-- collection path ("users/<uid>/recordings"), `data` its fields in the
-- client's JSON form (see JsonDocumentCodec: integers as {"$int": "..."},
-- timestamps as {"$ts": [seconds, nanoseconds]}).
CREATE TABLE IF NOT EXISTS quorvel.documents (
    collection text NOT NULL,
    document_id text NOT NULL,
    data jsonb NOT NULL,
    PRIMARY KEY (collection, document_id)
);
-- Serves equality and array-contains filters ("rooms whose participantIds
-- contain me") through containment; the primary key serves collection scans
-- and the trees below a path (text_pattern_ops: prefix ranges in any locale).
-- Without a pending list (fastupdate): entries not yet merged would make
-- every lookup scan them, and the planner give up the index for a scan.
CREATE INDEX IF NOT EXISTS documents_fields ON quorvel.documents USING gin (data jsonb_path_ops)
    WITH (fastupdate = off);
ALTER INDEX quorvel.documents_fields SET (fastupdate = off);
CREATE INDEX IF NOT EXISTS documents_tree ON quorvel.documents (collection text_pattern_ops, document_id);

-- Accounts: one login role each; `uid` is the app's user id.
CREATE TABLE IF NOT EXISTS quorvel.accounts (
    role_name name PRIMARY KEY,
    uid text NOT NULL UNIQUE,
    email text NOT NULL UNIQUE
);

-- The key of the account's entry in the e-mail directory (3-access.sql),
-- kept by a trigger of 5-accounts.sql.
ALTER TABLE quorvel.accounts ADD COLUMN IF NOT EXISTS directory_key text UNIQUE;

-- The secret the directory's keys are keyed with: made once, at the first
-- set-up, and readable by no login (only the server's own functions).
CREATE TABLE IF NOT EXISTS quorvel.directory_secret (
    only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
    secret bytea NOT NULL
);
-- 244 random bits from the server's strong random source.
INSERT INTO quorvel.directory_secret (secret)
VALUES (decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex'))
ON CONFLICT DO NOTHING;

-- quorvel_user: the group of every account's role. quorvel_anonymous: what
-- signs up and signs in; it may only call the account functions.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorvel_user') THEN
        CREATE ROLE quorvel_user NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorvel_anonymous') THEN
        CREATE ROLE quorvel_anonymous LOGIN;
    END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    NULL; -- created meanwhile by another database's setup on the same server
END
$$;

REVOKE ALL ON SCHEMA quorvel FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA quorvel FROM PUBLIC;
GRANT USAGE ON SCHEMA quorvel TO quorvel_user, quorvel_anonymous;
-- Reads go through the row-level security of access.sql; writes only
-- through quorvel.commit().
GRANT SELECT ON quorvel.documents TO quorvel_user;

-- Change notices for the listeners: 4-store.sql.
