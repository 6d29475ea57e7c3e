-- Stored objects (the media of chats): their bytes by object path, read and
-- written only through the functions below, which decide for the connected
-- account as the app's storage does on one computer. A chat's media lives in
-- one folder per uploader, chat_media/<chat id>/<uid>/<name...>: the
-- uploader writes and deletes there while a participant of the chat, and
-- the chat's participants read. No other folder is reachable, and neither is
-- the table itself.

CREATE TABLE IF NOT EXISTS quorvel.objects (
    path text PRIMARY KEY,
    data bytea NOT NULL,
    updated_at timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON quorvel.objects FROM PUBLIC;
-- No policy: an account that reaches the table anyway sees no row.
ALTER TABLE quorvel.objects ENABLE ROW LEVEL SECURITY;

-- The path's segments; 22023 for a path the app's storage refuses as well
-- (empty, or with an empty, "." or ".." segment).
CREATE OR REPLACE FUNCTION quorvel.object_segments(path text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    s text[] := string_to_array(path, '/');
BEGIN
    IF path IS NULL OR path = '' OR '' = ANY (s) OR '.' = ANY (s) OR '..' = ANY (s) THEN
        RAISE EXCEPTION 'invalid object path' USING ERRCODE = '22023';
    END IF;
    RETURN s;
END
$$;

-- A participant of the chat reads its media.
CREATE OR REPLACE FUNCTION quorvel.can_read_object(s text[], uid text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT uid IS NOT NULL AND cardinality(s) >= 4 AND s[1] = 'chat_media'
           AND uid = ANY (quorvel.texts(quorvel.stored('chatrooms', s[2]), 'participantIds'))
$$;

-- Only into the participant's own folder of the chat.
CREATE OR REPLACE FUNCTION quorvel.can_write_object(s text[], uid text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT quorvel.can_read_object(s, uid) AND s[3] = uid
$$;

-- Fails with 42501 unless the connected account (or the server's owner)
-- may read, or with `writing` write, the object at `path`.
CREATE OR REPLACE FUNCTION quorvel.check_object_access(path text, writing boolean) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    s text[] := quorvel.object_segments(path);
    uid text := quorvel.current_uid();
BEGIN
    IF NOT (quorvel.is_owner() OR CASE WHEN writing THEN quorvel.can_write_object(s, uid)
                                       ELSE quorvel.can_read_object(s, uid) END) THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
END
$$;

-- Stores `data` at `path`, replacing what was there.
CREATE OR REPLACE FUNCTION quorvel.put_object(path text, data bytea) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.check_object_access(path, true);
    INSERT INTO quorvel.objects AS o (path, data) VALUES (path, coalesce(data, ''::bytea))
        ON CONFLICT ON CONSTRAINT objects_pkey DO UPDATE SET data = excluded.data, updated_at = now();
END
$$;

-- The object's bytes; P0002 when there is none. Whether it exists is told
-- only to those who may read it.
CREATE OR REPLACE FUNCTION quorvel.get_object(path text) RETURNS bytea
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    stored_data bytea;
BEGIN
    PERFORM quorvel.check_object_access(path, false);
    SELECT o.data INTO stored_data FROM quorvel.objects AS o WHERE o.path = get_object.path;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no such object' USING ERRCODE = 'P0002';
    END IF;
    RETURN stored_data;
END
$$;

-- Deletes the object; P0002 when there is none.
CREATE OR REPLACE FUNCTION quorvel.delete_object(path text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.check_object_access(path, true);
    DELETE FROM quorvel.objects AS o WHERE o.path = delete_object.path;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'no such object' USING ERRCODE = 'P0002';
    END IF;
END
$$;

REVOKE ALL ON FUNCTION quorvel.object_segments(text), quorvel.can_read_object(text[], text),
    quorvel.can_write_object(text[], text), quorvel.check_object_access(text, boolean),
    quorvel.put_object(text, bytea), quorvel.get_object(text), quorvel.delete_object(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION quorvel.put_object(text, bytea), quorvel.get_object(text), quorvel.delete_object(text)
    TO quorvel_user;
