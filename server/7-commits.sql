-- Commits the client names: a commit whose reply was lost (the connection
-- dropped or went silent after the request left) may have been saved or
-- not. The client names each commit with a random id; the server keeps the
-- ids of the last day's commits, so the client asks whether it landed
-- before it reports the commit failed, and the same id is never applied
-- twice.

CREATE TABLE IF NOT EXISTS quorvel.commits (
    id text PRIMARY KEY,
    uid text NOT NULL,
    made_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX IF NOT EXISTS commits_made_at ON quorvel.commits (made_at);
REVOKE ALL ON quorvel.commits FROM PUBLIC;
ALTER TABLE quorvel.commits ENABLE ROW LEVEL SECURITY;

-- Who the commits of a session belong to: the account's uid, or the role
-- for the server's owner (who commits without an account).
CREATE OR REPLACE FUNCTION quorvel.committer() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce(quorvel.current_uid(), session_user::text)
$$;

-- The one lock of a commit's id: a commit holds it until its transaction
-- ends, so a look-up of the id waits for a commit still in flight.
CREATE OR REPLACE FUNCTION quorvel.lock_commit_id(id text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF id IS NULL OR id !~ '^[0-9a-f]{32}$' THEN
        RAISE EXCEPTION 'invalid commit id' USING ERRCODE = '22023';
    END IF;
    PERFORM pg_advisory_xact_lock(hashtext('quorvel.commits: ' || id));
END
$$;

-- quorvel.commit(writes, now) under the name `id` (32 hex digits): a commit
-- of an id already saved does nothing. Ids older than a day are forgotten.
CREATE OR REPLACE FUNCTION quorvel.commit_once(id text, writes jsonb, now jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.lock_commit_id(id);
    IF EXISTS (SELECT FROM quorvel.commits c WHERE c.id = commit_once.id) THEN
        RETURN;
    END IF;
    PERFORM quorvel.commit(writes, now);
    INSERT INTO quorvel.commits (id, uid) VALUES (commit_once.id, quorvel.committer());
    DELETE FROM quorvel.commits c WHERE c.made_at < clock_timestamp() - interval '1 day';
END
$$;

-- Whether the connected account's commit `id` was saved; waits (within the
-- session's lock limit) for one still in flight.
CREATE OR REPLACE FUNCTION quorvel.commit_landed(id text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.lock_commit_id(id);
    RETURN EXISTS (SELECT FROM quorvel.commits c WHERE c.id = commit_landed.id AND c.uid = quorvel.committer());
END
$$;

REVOKE ALL ON FUNCTION quorvel.committer(), quorvel.lock_commit_id(text), quorvel.commit_once(text, jsonb, jsonb),
    quorvel.commit_landed(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quorvel.commit_once(text, jsonb, jsonb), quorvel.commit_landed(text) TO quorvel_user;
