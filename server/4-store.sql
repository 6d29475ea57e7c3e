-- What the app calls: reads that leave out what the connected account may
-- not read, and commits checked against the access rules. Every other
-- function of the schema is the server's own.

-- One document: its data, JSON null when it does not exist; the permission
-- error (42501) when the account may not read it.
CREATE OR REPLACE FUNCTION quorvel.get(collection text, document_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    data jsonb := quorvel.stored(collection, document_id);
BEGIN
    IF NOT quorvel.readable(collection, document_id, data) THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    RETURN coalesce(data, 'null');
END
$$;

-- The readable documents of a collection that contain `filter` (the
-- equality and array-contains filters a query can hand over; the client
-- checks every filter again, sorts and cuts to the limit).
CREATE OR REPLACE FUNCTION quorvel.query(collection text, filter jsonb)
RETURNS TABLE (document_id text, data jsonb)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    -- Who asks, found once, not per row.
    WITH caller AS MATERIALIZED (SELECT quorvel.is_owner() AS owner, quorvel.current_uid() AS uid)
    SELECT d.document_id, d.data FROM quorvel.documents AS d, caller
    WHERE d.collection = $1 AND d.data @> $2
      AND (caller.owner OR quorvel.can_read(d.collection, d.document_id, d.data, caller.uid))
    ORDER BY d.document_id
$$;

-- The readable document at `path`, when stored, and the readable documents
-- of every collection nested below it, in path order.
CREATE OR REPLACE FUNCTION quorvel.tree(path text)
RETURNS TABLE (collection text, document_id text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT d.collection, d.document_id FROM quorvel.documents AS d
    WHERE ((d.collection || '/' || d.document_id) = path
           OR (d.collection LIKE replace(replace(replace(path, '\', '\\'), '%', '\%'), '_', '\_') || '/%'))
      AND quorvel.readable(d.collection, d.document_id, d.data)
    ORDER BY d.collection COLLATE "C", d.document_id COLLATE "C"
$$;

-- Applies the writes (see quorvel.applied) in order, all or nothing: each
-- touched document is locked, the rules see it before and after the whole
-- commit, and one denied write (42501) or update of a missing document
-- (P0002) applies nothing. `now` is the commit's time for time transforms.
CREATE OR REPLACE FUNCTION quorvel.commit(writes jsonb, now jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    uid text := quorvel.current_uid();
    touched jsonb := '{}';
    write jsonb;
    key text;
    state jsonb;
BEGIN
    FOR write IN SELECT * FROM jsonb_array_elements(writes) LOOP
        key := (write ->> 'collection') || '/' || (write ->> 'id');
        IF NOT touched ? key THEN
            state := coalesce((SELECT d.data FROM quorvel.documents AS d
                               WHERE d.collection = write ->> 'collection' AND d.document_id = write ->> 'id'
                               FOR UPDATE), 'null');
            touched := touched || jsonb_build_object(key, jsonb_build_object(
                'collection', write -> 'collection', 'id', write -> 'id', 'before', state, 'after', state));
        END IF;
        touched := jsonb_set(touched, ARRAY[key, 'after'],
                             quorvel.applied(write, touched -> key -> 'after', now));
    END LOOP;
    FOR key, state IN SELECT * FROM jsonb_each(touched) LOOP
        IF NOT quorvel.can_write(state ->> 'collection', state ->> 'id', nullif(state -> 'before', 'null'),
                                 nullif(state -> 'after', 'null'), uid, touched) THEN
            RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
        END IF;
    END LOOP;
    FOR key, state IN SELECT * FROM jsonb_each(touched) LOOP
        IF state -> 'after' = 'null' THEN
            DELETE FROM quorvel.documents AS d
            WHERE d.collection = state ->> 'collection' AND d.document_id = state ->> 'id';
        ELSE
            INSERT INTO quorvel.documents AS d (collection, document_id, data)
            VALUES (state ->> 'collection', state ->> 'id', state -> 'after')
            ON CONFLICT (collection, document_id) DO UPDATE SET data = excluded.data;
        END IF;
    END LOOP;
END
$$;

-- Who may call what: at the end of 5-accounts.sql, once every function exists.
