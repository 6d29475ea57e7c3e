-- What the app calls: reads that leave out what the connected account may
-- not read, and commits checked against the access rules. Every other
-- function of the schema is the server's own.

-- The segments of a store path; 22023 (as the app refuses it) unless every
-- segment is non-empty and neither "." nor "..", and their number is odd
-- for a collection, even for a document.
CREATE OR REPLACE FUNCTION quorvel.path_segments(path text, is_document boolean) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    s text[] := string_to_array(path, '/');
BEGIN
    IF path IS NULL OR path = '' OR '' = ANY (s) OR '.' = ANY (s) OR '..' = ANY (s)
       OR (cardinality(s) % 2 = 0) <> is_document THEN
        RAISE EXCEPTION 'invalid % path', CASE WHEN is_document THEN 'document' ELSE 'collection' END
            USING ERRCODE = '22023';
    END IF;
    RETURN s;
END
$$;

-- A document's collection and id: 22023 unless the id is one segment of a
-- valid document path, so that no stored document is one the app cannot name.
CREATE OR REPLACE FUNCTION quorvel.check_document_path(collection text, document_id text) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF strpos(document_id, '/') > 0 THEN
        RAISE EXCEPTION 'invalid document path' USING ERRCODE = '22023';
    END IF;
    PERFORM quorvel.path_segments(collection || '/' || document_id, true);
END
$$;

-- One document: its data, JSON null when it does not exist; the permission
-- error (42501) when the account may not read it.
CREATE OR REPLACE FUNCTION quorvel.get(collection text, document_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    data jsonb;
BEGIN
    PERFORM quorvel.check_document_path(collection, document_id);
    data := quorvel.stored(collection, document_id);
    IF NOT quorvel.readable(collection, document_id, data) THEN
        RAISE EXCEPTION 'permission denied' USING ERRCODE = '42501';
    END IF;
    RETURN coalesce(data, 'null');
END
$$;

-- The readable documents of a collection that contain `filter` (the
-- equality and array-contains filters a query can hand over; the client
-- checks every filter again, sorts and cuts to the limit).
--
-- Planned at every call, for the filter at hand (a fixed text, the values
-- bound): a session's cached generic plan cannot know whether `filter` is
-- empty, and may choose the field index for an empty one, which then reads
-- the entries of every document of every collection. Without a filter the
-- read names no containment at all, so that only the collection's own index
-- can serve it, whatever the plan cache or the table's statistics do.
CREATE OR REPLACE FUNCTION quorvel.query(collection text, filter jsonb)
RETURNS TABLE (document_id text, data jsonb)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.path_segments(collection, false);
    -- Who asks, found once, not per row.
    RETURN QUERY EXECUTE
        'WITH caller AS MATERIALIZED (SELECT quorvel.is_owner() AS owner, quorvel.current_uid() AS uid)
         SELECT d.document_id, d.data FROM quorvel.documents AS d, caller
         WHERE d.collection = $1'
        || CASE WHEN coalesce(filter, '{}') = '{}' THEN '' ELSE ' AND d.data @> $2' END
        || ' AND (caller.owner OR quorvel.can_read(d.collection, d.document_id, d.data, caller.uid))
         ORDER BY d.document_id'
        USING collection, filter;
END
$$;

-- The readable document at `path`, when stored, and the readable documents
-- of every collection nested below it, in path order.
CREATE OR REPLACE FUNCTION quorvel.tree(path text)
RETURNS TABLE (collection text, document_id text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM quorvel.path_segments(path, true);
    RETURN QUERY
        SELECT d.collection, d.document_id FROM quorvel.documents AS d
        WHERE ((d.collection || '/' || d.document_id) = tree.path
               OR (d.collection LIKE replace(replace(replace(tree.path, '\', '\\'), '%', '\%'), '_', '\_') || '/%'))
          AND quorvel.readable(d.collection, d.document_id, d.data)
        ORDER BY d.collection COLLATE "C", d.document_id COLLATE "C";
END
$$;

-- Applies the writes (see quorvel.applied) in order, all or nothing: each
-- touched document is locked, the rules see it before and after the whole
-- commit, and one denied write (42501), update of a missing document
-- (P0002) or value no client could read (22023) applies nothing. `now` is the commit's time for time transforms.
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
        PERFORM quorvel.check_document_path(write ->> 'collection', write ->> 'id');
        IF pg_column_size(write) > quorvel.most_write_bytes() THEN
            RAISE EXCEPTION 'The document %/% holds more than 1 MiB, the most a document may hold',
                write ->> 'collection', write ->> 'id' USING ERRCODE = '22023';
        END IF;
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
    -- Nobody stores a value that no client could read back: it would make
    -- the whole document unreadable to all who share it.
    FOR key, state IN SELECT * FROM jsonb_each(touched) LOOP
        IF state -> 'after' <> 'null' AND NOT quorvel.is_readable_map(state -> 'after') THEN
            RAISE EXCEPTION 'a value of %/% cannot be read', state ->> 'collection', state ->> 'id'
                USING ERRCODE = '22023';
        END IF;
        IF quorvel.stored_size(state -> 'after') > quorvel.most_document_bytes() THEN
            RAISE EXCEPTION 'The document %/% holds more than 1 MiB, the most a document may hold',
                state ->> 'collection', state ->> 'id' USING ERRCODE = '22023';
        END IF;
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

-- Listeners: every changed document notifies the channel quorvel_documents
-- with the key of its collection, the key of its path and the keys of the
-- text elements of its top-level arrays before and after the change
-- ("<collection>\n<field>\n<element>"; "*" when they would not fit the
-- notice's 8000 bytes), so that each app reads again only the listeners the
-- change may affect: a room's change reaches the queries of its
-- participants, not every query of the collection (ForeignChanges in the
-- app). Every connection may listen to the channel: the keys name nothing
-- in the clear. One transaction's identical notices are folded into one.
CREATE OR REPLACE FUNCTION quorvel.notice_key(source text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT encode(substr(sha256(convert_to(source, 'UTF8')), 1, 8), 'hex')
$$;

CREATE OR REPLACE FUNCTION quorvel.change_notice(collection text, document_id text, before jsonb, after jsonb)
RETURNS text
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
    WITH elements AS (
        SELECT DISTINCT quorvel.notice_key(collection || E'\n' || field.key || E'\n' || (element #>> '{}')) AS key
        FROM (SELECT * FROM jsonb_each(coalesce(before, '{}')) UNION ALL SELECT * FROM jsonb_each(coalesce(after, '{}')))
                 AS field,
             jsonb_array_elements(CASE WHEN jsonb_typeof(field.value) = 'array' THEN field.value ELSE '[]' END)
                 AS element
        WHERE jsonb_typeof(element) = 'string')
    SELECT quorvel.notice_key(collection) || ' ' || quorvel.notice_key(collection || '/' || document_id)
           || CASE WHEN count(*) > 400 THEN ' *' ELSE coalesce(string_agg(' ' || key, ''), '') END
    FROM elements
$$;

CREATE OR REPLACE FUNCTION quorvel.notify_change() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND (OLD.collection, OLD.document_id) = (NEW.collection, NEW.document_id) THEN
        PERFORM pg_notify('quorvel_documents', quorvel.change_notice(NEW.collection, NEW.document_id, OLD.data, NEW.data));
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        PERFORM pg_notify('quorvel_documents', quorvel.change_notice(OLD.collection, OLD.document_id, OLD.data, NULL));
    END IF;
    IF TG_OP <> 'DELETE' THEN
        PERFORM pg_notify('quorvel_documents', quorvel.change_notice(NEW.collection, NEW.document_id, NULL, NEW.data));
    END IF;
    RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS documents_notify ON quorvel.documents;
CREATE TRIGGER documents_notify AFTER INSERT OR UPDATE OR DELETE ON quorvel.documents
    FOR EACH ROW EXECUTE FUNCTION quorvel.notify_change();
-- The one notice per commit of earlier versions, named nothing.
DROP FUNCTION IF EXISTS quorvel.notify_commit();

-- Who may call what: at the end of 5-accounts.sql, once every function exists.
