-- Reading and changing fields of documents in the client's JSON form: what
-- commits (merges, updates, transforms) and the access rules need.

-- The map a value holds: an object that is no tagged scalar ({"$int": ...}),
-- or the content of {"$map": ...}; NULL for anything else.
CREATE OR REPLACE FUNCTION quorvel.as_map(v jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN jsonb_typeof(v) <> 'object' THEN NULL
        WHEN (SELECT count(*) FROM jsonb_object_keys(v)) = 1 AND v ? '$map' THEN v -> '$map'
        WHEN (SELECT count(*) FROM jsonb_object_keys(v)) = 1
             AND (SELECT k FROM jsonb_object_keys(v) AS k) LIKE '$%' THEN NULL
        ELSE v
    END
$$;

-- A map as a field value: one whose only key starts with "$" is wrapped.
CREATE OR REPLACE FUNCTION quorvel.wrap_map(m jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN (SELECT count(*) FROM jsonb_object_keys(m)) = 1
             AND (SELECT k FROM jsonb_object_keys(m) AS k) LIKE '$%' THEN jsonb_build_object('$map', m)
        ELSE m
    END
$$;

-- The value at a field path (segments), NULL when missing.
CREATE OR REPLACE FUNCTION quorvel.field(doc jsonb, path text[]) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    current jsonb := doc;
    segment text;
BEGIN
    FOREACH segment IN ARRAY path LOOP
        current := quorvel.as_map(current) -> segment;
        IF current IS NULL THEN
            RETURN NULL;
        END IF;
    END LOOP;
    RETURN current;
END
$$;

-- `doc` (a map) with `value` at the field path; missing or non-map parents
-- become maps.
CREATE OR REPLACE FUNCTION quorvel.assign(doc jsonb, path text[], value jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF cardinality(path) = 1 THEN
        RETURN doc || jsonb_build_object(path[1], value);
    END IF;
    RETURN doc || jsonb_build_object(path[1], quorvel.wrap_map(
        quorvel.assign(coalesce(quorvel.as_map(doc -> path[1]), '{}'), path[2:], value)));
END
$$;

-- Set with merge: a non-empty map merges into a stored map key by key;
-- anything else replaces the stored value.
CREATE OR REPLACE FUNCTION quorvel.merge(target jsonb, source jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    key text;
    value jsonb;
BEGIN
    FOR key, value IN SELECT * FROM jsonb_each(source) LOOP
        IF quorvel.as_map(value) IS NOT NULL AND quorvel.as_map(value) <> '{}'
           AND quorvel.as_map(target -> key) IS NOT NULL THEN
            target := target || jsonb_build_object(key, quorvel.wrap_map(
                quorvel.merge(quorvel.as_map(target -> key), quorvel.as_map(value))));
        ELSE
            target := target || jsonb_build_object(key, value);
        END IF;
    END LOOP;
    RETURN target;
END
$$;

-- A number as numeric ({"$int": "5"} or 5); NULL for anything else.
CREATE OR REPLACE FUNCTION quorvel.number(v jsonb) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN jsonb_typeof(v) = 'number' THEN (v #>> '{}')::numeric
        WHEN jsonb_typeof(v) = 'object' AND v ? '$int' THEN (v ->> '$int')::numeric
    END
$$;

-- A value in a form whose JSON equality is the store's value equality:
-- integers become plain numbers, so that 1 equals 1.0.
CREATE OR REPLACE FUNCTION quorvel.comparable(v jsonb) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN quorvel.number(v) IS NOT NULL THEN to_jsonb(quorvel.number(v))
        WHEN jsonb_typeof(v) = 'array' THEN
            (SELECT coalesce(jsonb_agg(quorvel.comparable(e) ORDER BY n), '[]')
             FROM jsonb_array_elements(v) WITH ORDINALITY AS elements(e, n))
        WHEN quorvel.as_map(v) IS NOT NULL THEN
            (SELECT coalesce(jsonb_object_agg(key, quorvel.comparable(value)), '{}')
             FROM jsonb_each(quorvel.as_map(v)))
        ELSE v
    END
$$;

-- Whether an array holds an element equal to `element`.
CREATE OR REPLACE FUNCTION quorvel.holds(elements jsonb, element jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT EXISTS (SELECT FROM jsonb_array_elements(elements) AS e
                   WHERE quorvel.comparable(e) = quorvel.comparable(element))
$$;

-- The field value a transform makes of `current`: increment (integers stay
-- integers, saturating at the int64 limits), union, remove, time.
CREATE OR REPLACE FUNCTION quorvel.transformed(current jsonb, transform jsonb, now jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    operand jsonb := transform -> 'operand';
    elements jsonb := CASE WHEN jsonb_typeof(current) = 'array' THEN current ELSE '[]' END;
    element jsonb;
    sum numeric;
BEGIN
    CASE transform ->> 'op'
    WHEN 'time' THEN
        RETURN now;
    WHEN 'increment' THEN
        IF quorvel.number(current) IS NULL THEN
            RETURN operand;
        END IF;
        sum := quorvel.number(current) + quorvel.number(operand);
        IF current ? '$int' AND operand ? '$int' THEN
            RETURN jsonb_build_object('$int', greatest(least(sum, 9223372036854775807), -9223372036854775808)::text);
        END IF;
        RETURN to_jsonb(sum::float8);
    WHEN 'union' THEN
        FOR element IN SELECT * FROM jsonb_array_elements(operand) LOOP
            IF NOT quorvel.holds(elements, element) THEN
                elements := elements || jsonb_build_array(element);
            END IF;
        END LOOP;
        RETURN elements;
    WHEN 'remove' THEN
        RETURN coalesce((SELECT jsonb_agg(e ORDER BY n) FROM jsonb_array_elements(elements) WITH ORDINALITY AS x(e, n)
                         WHERE NOT quorvel.holds(operand, e)), '[]');
    END CASE;
    RAISE EXCEPTION 'unknown transform' USING ERRCODE = '22023';
END
$$;

-- The document after one write of a commit (JSON null: deleted; "create"
-- leaves an existing document as it is). A write is
-- {"op": "replace" | "merge" | "update" | "delete" | "create", "data": {...},
--  "updates": [[["a", "b"], value], ...], "transforms": [{"field": [...],
--  "op": ..., "operand": ...}], "collection": ..., "id": ...}.
CREATE OR REPLACE FUNCTION quorvel.applied(write jsonb, current jsonb, now jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    result jsonb;
    item jsonb;
BEGIN
    CASE write ->> 'op'
    WHEN 'delete' THEN
        RETURN 'null';
    WHEN 'replace' THEN
        result := write -> 'data';
    WHEN 'create' THEN
        IF current <> 'null' THEN
            RETURN current;
        END IF;
        result := write -> 'data';
    WHEN 'merge' THEN
        result := quorvel.merge(coalesce(nullif(current, 'null'), '{}'), write -> 'data');
    WHEN 'update' THEN
        IF current = 'null' THEN
            RAISE EXCEPTION 'No document to update: %/%', write ->> 'collection', write ->> 'id'
                USING ERRCODE = 'P0002';
        END IF;
        result := current;
        FOR item IN SELECT * FROM jsonb_array_elements(write -> 'updates') LOOP
            result := quorvel.assign(result, ARRAY(SELECT jsonb_array_elements_text(item -> 0)), item -> 1);
        END LOOP;
    ELSE
        RAISE EXCEPTION 'unknown write' USING ERRCODE = '22023';
    END CASE;
    FOR item IN SELECT * FROM jsonb_array_elements(coalesce(write -> 'transforms', '[]')) LOOP
        result := quorvel.assign(result, ARRAY(SELECT jsonb_array_elements_text(item -> 'field')),
                                 quorvel.transformed(quorvel.field(result, ARRAY(
                                     SELECT jsonb_array_elements_text(item -> 'field'))), item, now));
    END LOOP;
    RETURN result;
END
$$;

-- A number the app reads back as written: zero, or the shortest decimal
-- form of a double, which is how the app writes every double. Anything else
-- reads back as another number (1.00000000000000000001 as 1), or not at all
-- (1e-400 underflows, 1e400 overflows, and the app's JSON reader refuses
-- them). The range is checked first, as the cast fails outside it; the
-- setting makes float8 print its shortest exact form whatever the session
-- chose.
CREATE OR REPLACE FUNCTION quorvel.is_readable_number(n numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE SET extra_float_digits = 1 AS $$
    SELECT n = 0 OR (abs(n) BETWEEN 4.9e-324 AND 1.7976931348623157e308 AND n = n::float8::text::numeric)
$$;

-- A value the app reads back as it wrote it: tagged forms only as the app
-- writes them ($int: a 64-bit integer in decimal; $double: NaN or an
-- infinity; $ts: whole seconds and nanoseconds; $map: a map), numbers as
-- the app writes doubles, and arrays and maps of such values. A value of any other
-- form would make the whole document unreadable to every client.
CREATE OR REPLACE FUNCTION quorvel.is_readable(v jsonb) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    tag text;
    content jsonb;
BEGIN
    CASE jsonb_typeof(v)
    WHEN 'number' THEN
        RETURN quorvel.is_readable_number((v #>> '{}')::numeric);
    WHEN 'array' THEN
        RETURN NOT EXISTS (SELECT FROM jsonb_array_elements(v) AS e WHERE NOT quorvel.is_readable(e));
    WHEN 'object' THEN
        IF (SELECT count(*) FROM jsonb_object_keys(v)) = 1 THEN
            tag := (SELECT k FROM jsonb_object_keys(v) AS k);
            content := v -> tag;
            CASE tag
            WHEN '$int' THEN
                RETURN CASE WHEN jsonb_typeof(content) = 'string' AND content #>> '{}' ~ '^-?[0-9]{1,19}$'
                            THEN (content #>> '{}')::numeric BETWEEN -9223372036854775808 AND 9223372036854775807
                            ELSE false END;
            WHEN '$double' THEN
                RETURN content IN ('"NaN"', '"Infinity"', '"-Infinity"');
            WHEN '$ts' THEN
                RETURN jsonb_typeof(content) = 'array' AND jsonb_array_length(content) = 2
                       AND content ->> 0 ~ '^-?[0-9]{1,15}$' AND content ->> 1 ~ '^[0-9]{1,9}$'
                       AND jsonb_typeof(content -> 0) = 'number' AND jsonb_typeof(content -> 1) = 'number';
            WHEN '$map' THEN
                RETURN jsonb_typeof(content) = 'object' AND quorvel.is_readable_map(content);
            ELSE
                IF tag LIKE '$%' THEN
                    RETURN false;
                END IF;
            END CASE;
        END IF;
        RETURN quorvel.is_readable_map(v);
    ELSE
        RETURN jsonb_typeof(v) IN ('string', 'boolean', 'null');
    END CASE;
END
$$;

-- Every value of a map (a document, or a map in one) is readable.
CREATE OR REPLACE FUNCTION quorvel.is_readable_map(m jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT jsonb_typeof(m) = 'object'
           AND NOT EXISTS (SELECT FROM jsonb_each(m) AS f WHERE NOT quorvel.is_readable(f.value))
$$;

-- What a document holds, in bytes, counted as the app counts it
-- (store::Value::storedSize): a text its UTF-8 bytes and one, a null or a
-- boolean one, any other scalar eight, an array its elements, a map its keys
-- and values. quorvel.commit keeps every document within 1 MiB.
CREATE OR REPLACE FUNCTION quorvel.stored_size(v jsonb) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE jsonb_typeof(v)
        WHEN 'string' THEN octet_length(v #>> '{}') + 1
        WHEN 'number' THEN 8
        WHEN 'array' THEN (SELECT coalesce(sum(quorvel.stored_size(e)), 0) FROM jsonb_array_elements(v) AS e)
        WHEN 'object' THEN CASE
            WHEN quorvel.as_map(v) IS NULL THEN 8
            ELSE (SELECT coalesce(sum(octet_length(f.key) + 1 + quorvel.stored_size(f.value)), 0)
                  FROM jsonb_each(quorvel.as_map(v)) AS f)
        END
        ELSE 1
    END
$$;

CREATE OR REPLACE FUNCTION quorvel.most_document_bytes() RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$ SELECT 1048576::bigint $$;

-- The most one write of a commit may take in PostgreSQL's own form (jsonb),
-- looked at before anything is locked or counted: counting a 50 MB value
-- took the server about 15 s, all the while holding the document's lock.
-- No document of 1 MiB comes near it: the costliest values the app writes
-- (times, tagged integers) take about five times their counted size.
CREATE OR REPLACE FUNCTION quorvel.most_write_bytes() RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$ SELECT 8 * quorvel.most_document_bytes() $$;
