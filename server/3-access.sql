-- Who reads and writes which document: the same rules the app enforces in
-- its embedded store (services/StoreAccessRules), decided here by the server
-- for the account that is connected. Reads: the row-level security policy
-- below and the read functions. Writes: only quorvel.commit(), which sees
-- each touched document before and after the whole commit.

-- The connected account's uid; NULL for any other role (anonymous).
-- Replaced in 5-accounts.sql, which adds an account's further logins.
CREATE OR REPLACE FUNCTION quorvel.current_uid() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT uid FROM quorvel.accounts WHERE role_name = session_user
$$;

-- The server's owner (a superuser or the owner of the tables) reads and
-- writes everything, as an embedded store without rules does.
CREATE OR REPLACE FUNCTION quorvel.is_owner() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce((SELECT rolsuper OR oid = (SELECT relowner FROM pg_class
                                               WHERE oid = 'quorvel.documents'::regclass)
                     FROM pg_roles WHERE rolname = session_user), false)
$$;

CREATE OR REPLACE FUNCTION quorvel.ai_assistant() RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'quorvel-ai-assistant'::text $$;

-- Field readers, as the app's StoredFields: a missing or mistyped field is
-- empty, never an error. Documents are SQL NULL when absent.
CREATE OR REPLACE FUNCTION quorvel.texts(doc jsonb, key text) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(array_agg(e #>> '{}'), '{}')
    FROM jsonb_array_elements(CASE WHEN jsonb_typeof(doc -> key) = 'array' THEN doc -> key ELSE '[]' END) AS e
    WHERE jsonb_typeof(e) = 'string'
$$;

CREATE OR REPLACE FUNCTION quorvel.text(doc jsonb, key text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN jsonb_typeof(doc -> key) = 'string' THEN doc ->> key ELSE '' END
$$;

CREATE OR REPLACE FUNCTION quorvel.flag(doc jsonb, key text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(doc -> key = 'true', false)
$$;

-- The fields are all unchanged (missing on both sides counts as unchanged).
CREATE OR REPLACE FUNCTION quorvel.keeps(before jsonb, after jsonb, keys text[]) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(bool_and((before -> k) IS NOT DISTINCT FROM (after -> k)), true) FROM unnest(keys) AS k
$$;

CREATE OR REPLACE FUNCTION quorvel.keeps_all_but(before jsonb, after jsonb, changeable text[]) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT quorvel.keeps(before, after, ARRAY(
        SELECT k FROM (SELECT jsonb_object_keys(before) UNION SELECT jsonb_object_keys(after)) AS keys(k)
        WHERE NOT k = ANY (changeable)))
$$;

-- The e-mail directory. A client looks an account up by the key of its
-- address (the SHA-256 of the address trimmed and in lower case, in hex),
-- one key at a time. The server keeps no entry a client wrote: each account
-- has exactly one, of the address it signs in with, stored with the account
-- under that key keyed again with the server's secret (HMAC-SHA-256), so the
-- stored keys name nobody even to someone who reads them, and no query or
-- table lists them.

CREATE OR REPLACE FUNCTION quorvel.normalised_address(address text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT lower(btrim(address, E' \t'))
$$;

-- The address checks of sign-up, as the app's EmailAddressCheck makes them
-- with ICU, from the tables server/2-characters.sql holds of ICU's data
-- (PostgreSQL has no case folding and no confusables), so that the server
-- refuses what the app refuses whoever calls create_account.

-- What one character is to the checks: "hidden", "unusual", "mark", or
-- "letter" or "other" and its script's code ("letter Latn").
CREATE OR REPLACE FUNCTION quorvel.address_character_kind(code_point integer) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT coalesce((SELECT k.kind FROM quorvel.address_character_kinds AS k
                     WHERE k.first <= $1 ORDER BY k.first DESC LIMIT 1), 'hidden')
$$;

-- The form in which two addresses are the same one: NFKC_Casefold, made
-- as Unicode defines it (each character of the NFD form mapped, the result
-- in NFC), so that "gruß" and "gruss" are one address, as in the app.
CREATE OR REPLACE FUNCTION quorvel.same_address_key(email text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT pg_catalog.normalize(coalesce(string_agg(coalesce(f.folded, c.ch), '' ORDER BY c.n), ''), 'NFC')
    FROM unnest(string_to_array(pg_catalog.normalize($1, 'NFD'), NULL)) WITH ORDINALITY AS c(ch, n)
    LEFT JOIN quorvel.address_character_foldings AS f ON f.code_point = ascii(c.ch)
$$;

-- The confusable skeleton (UTS #39) of the same-address key: addresses of
-- equal skeletons look alike ("rn" and "m", "ɑ" and "a").
CREATE OR REPLACE FUNCTION quorvel.address_skeleton(email text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT pg_catalog.normalize(coalesce(string_agg(coalesce(p.prototype, c.ch), '' ORDER BY c.n), ''), 'NFD')
    FROM unnest(string_to_array(pg_catalog.normalize(quorvel.same_address_key($1), 'NFD'), NULL))
         WITH ORDINALITY AS c(ch, n)
    LEFT JOIN quorvel.address_character_prototypes AS p ON p.code_point = ascii(c.ch)
$$;

-- Why a new address could pass for another's in every list that shows it,
-- or NULL, as EmailAddressCheck::flawOf: a hidden character as typed; in
-- the same-address key a character that is neither printable ASCII nor
-- recommended for identifiers, a mark on anything but a letter, or letters
-- of scripts that are not written together.
CREATE OR REPLACE FUNCTION quorvel.address_flaw(email text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    character text;
    kind text;
    follows_letter boolean := false;
    scripts text[] := '{}';
BEGIN
    IF EXISTS (SELECT FROM unnest(string_to_array(email, NULL)) AS c(ch)
               WHERE quorvel.address_character_kind(ascii(c.ch)) = 'hidden') THEN
        RETURN 'an invisible or control character';
    END IF;
    FOREACH character IN ARRAY string_to_array(quorvel.same_address_key(email), NULL) LOOP
        kind := quorvel.address_character_kind(ascii(character));
        IF kind IN ('unusual', 'hidden') OR (kind = 'mark' AND NOT follows_letter) THEN
            RETURN 'a character not used in addresses';
        END IF;
        CONTINUE WHEN kind = 'mark';
        follows_letter := kind LIKE 'letter%';
        IF kind LIKE '% %' AND NOT split_part(kind, ' ', 2) = ANY (scripts) THEN
            scripts := scripts || split_part(kind, ' ', 2);
        END IF;
    END LOOP;
    IF cardinality(scripts) > 1 AND NOT (scripts <@ ARRAY['Latn', 'Hani', 'Hira', 'Kana']
                                         OR scripts <@ ARRAY['Latn', 'Hani', 'Bopo']
                                         OR scripts <@ ARRAY['Latn', 'Hani', 'Hang']) THEN
        RETURN 'letters of different alphabets';
    END IF;
    RETURN NULL;
END
$$;

-- The key a client looks `address` up by.
CREATE OR REPLACE FUNCTION quorvel.address_key(address text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT encode(sha256(convert_to(quorvel.normalised_address(address), 'UTF8')), 'hex')
$$;

-- HMAC-SHA-256 (RFC 2104) with the built-in SHA-256, so that no extension
-- is needed.
CREATE OR REPLACE FUNCTION quorvel.hmac_sha256(message bytea, secret bytea) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$
    WITH k AS (SELECT CASE WHEN length(secret) > 64 THEN sha256(secret) ELSE secret END AS k),
    bytes AS (SELECT i, CASE WHEN i < length(k.k) THEN get_byte(k.k, i) ELSE 0 END AS b
              FROM k, generate_series(0, 63) AS i),
    pads AS (SELECT string_agg(set_byte('\x00'::bytea, 0, b # 54), ''::bytea ORDER BY i) AS inner_pad,
                    string_agg(set_byte('\x00'::bytea, 0, b # 92), ''::bytea ORDER BY i) AS outer_pad
             FROM bytes)
    SELECT sha256(outer_pad || sha256(inner_pad || message)) FROM pads
$$;

-- A client's key as the server stores it.
CREATE OR REPLACE FUNCTION quorvel.directory_key(client_key text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT encode(quorvel.hmac_sha256(convert_to(client_key, 'UTF8'), s.secret), 'hex')
    FROM quorvel.directory_secret AS s
$$;

-- The entry a client reads at email-directory/<client_key>; NULL when no
-- account signs in with that address.
CREATE OR REPLACE FUNCTION quorvel.directory_entry(client_key text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT jsonb_build_object('uid', a.uid) FROM quorvel.accounts AS a
    WHERE a.directory_key = quorvel.directory_key(client_key)
$$;

-- The address the account `uid` signs in with: what its profile, its
-- requests and its directory entry show.
CREATE OR REPLACE FUNCTION quorvel.is_sign_in_address(address text, uid text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT quorvel.normalised_address(coalesce(address, ''))
           = quorvel.normalised_address(coalesce((SELECT a.email FROM quorvel.accounts AS a WHERE a.uid = $2), ''))
$$;

-- A document as stored; a directory entry as the accounts give it.
CREATE OR REPLACE FUNCTION quorvel.stored(collection text, document_id text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE WHEN $1 = 'email-directory' THEN quorvel.directory_entry($2)
                ELSE (SELECT d.data FROM quorvel.documents AS d WHERE d.collection = $1 AND d.document_id = $2) END
$$;

-- A document as a rule consults it: during a commit, those the commit
-- touches (`touched`: {"<collection>/<id>": {"before": ..., "after": ...}})
-- in their state before or after it; all others as stored.
CREATE OR REPLACE FUNCTION quorvel.consulted(touched jsonb, collection text, document_id text, state text)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE WHEN touched ? (collection || '/' || document_id)
                THEN nullif(touched -> (collection || '/' || document_id) -> state, 'null')
                ELSE quorvel.stored(collection, document_id) END
$$;

-- The participants of a chat room before and after the commit.
CREATE OR REPLACE FUNCTION quorvel.participants(chat_id text, touched jsonb, state text) RETURNS text[]
LANGUAGE sql STABLE AS $$
    SELECT quorvel.texts(quorvel.consulted(touched, 'chatrooms', chat_id, state), 'participantIds')
$$;

-- The uid a message is from: its sender, or for the AI assistant's messages
-- the participant whose request it answers (the room's creator when none).
CREATE OR REPLACE FUNCTION quorvel.message_author(message jsonb, participant_ids text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN quorvel.text(message, 'fromId') <> quorvel.ai_assistant() THEN quorvel.text(message, 'fromId')
        WHEN quorvel.text(message, 'requestedBy') <> '' THEN quorvel.text(message, 'requestedBy')
        ELSE coalesce(participant_ids[1], '')
    END
$$;

CREATE OR REPLACE FUNCTION quorvel.is_own_message(message jsonb, uid text, participant_ids text[]) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT quorvel.flag(message, 'isAI') = (quorvel.text(message, 'fromId') = quorvel.ai_assistant())
           AND quorvel.message_author(message, participant_ids) = uid
$$;

-- The message is exactly the writer's own copy of it, as held before the commit.
CREATE OR REPLACE FUNCTION quorvel.is_writers_copy(message jsonb, chat_id text, message_id text, uid text,
                                                   touched jsonb) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT coalesce(quorvel.consulted(touched, 'messages/' || uid || '/' || chat_id, message_id, 'before') = message,
                    false)
$$;

-- The owner; whoever shares a chat room with them; whoever the owner lists
-- among their contacts; whoever the owner asked to become a contact, until
-- they answer.
CREATE OR REPLACE FUNCTION quorvel.can_read_profile(owner text, uid text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT owner = uid
        OR EXISTS (SELECT FROM quorvel.documents AS d
                   WHERE d.collection = 'users/' || owner || '/contacts' AND d.document_id = uid)
        OR quorvel.text(quorvel.stored('users/' || uid || '/contact-requests', owner), 'status') = 'pending'
        OR EXISTS (SELECT FROM quorvel.documents AS d
                   WHERE d.collection = 'chatrooms'
                     AND d.data @> jsonb_build_object('participantIds', jsonb_build_array(uid, owner)))
$$;

-- `data`: the document, NULL when it does not exist. For an account; the
-- owner's reads are let through by quorvel.readable and quorvel.query.
CREATE OR REPLACE FUNCTION quorvel.can_read(collection text, document_id text, data jsonb, uid text)
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    s text[] := string_to_array(collection || '/' || document_id, '/');
BEGIN
    IF uid IS NULL THEN
        RETURN false;
    END IF;
    CASE s[1]
    WHEN 'users' THEN
        -- A sender sees the request they made, so as not to ask twice.
        RETURN CASE WHEN cardinality(s) = 2 THEN quorvel.can_read_profile(s[2], uid)
                    ELSE s[2] = uid OR (cardinality(s) = 4 AND s[3] = 'contact-requests' AND s[4] = uid) END;
    WHEN 'email-directory' THEN
        RETURN cardinality(s) = 2;
    WHEN 'chatrooms' THEN
        RETURN cardinality(s) = 2 AND (data IS NULL OR uid = ANY (quorvel.texts(data, 'participantIds')));
    WHEN 'messages', 'stared-messages', 'latest-messages' THEN
        RETURN s[2] = uid;
    ELSE
        RETURN false;
    END CASE;
END
$$;

-- `owner` listed `uid` among their contacts before the commit.
CREATE OR REPLACE FUNCTION quorvel.lists_as_contact(owner text, uid text, touched jsonb) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT quorvel.consulted(touched, 'users/' || owner || '/contacts', uid, 'before') IS NOT NULL
$$;

-- The value is null, or of the kind the app reads in a field (the form of
-- a tagged value is checked on every commit: quorvel.is_readable).
CREATE OR REPLACE FUNCTION quorvel.reads_as(v jsonb, kind text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT v IS NULL OR v = 'null' OR CASE kind
        WHEN 'text' THEN jsonb_typeof(v) = 'string'
        WHEN 'flag' THEN jsonb_typeof(v) = 'boolean'
        WHEN 'integer' THEN jsonb_typeof(v) = 'object' AND v ? '$int' AND v - '$int' = '{}'
        WHEN 'time' THEN jsonb_typeof(v) = 'object' AND v ? '$ts' AND v - '$ts' = '{}'
        WHEN 'texts' THEN jsonb_typeof(v) = 'array'
                          AND NOT EXISTS (SELECT FROM jsonb_array_elements(v) AS e WHERE jsonb_typeof(e) <> 'string')
        WHEN 'chat type' THEN v IN ('"direct"', '"group"', '"transcription"')
        ELSE false
    END
$$;

-- The fields of a room the app reads (models/ChatRoom) whose value it
-- cannot read.
CREATE OR REPLACE FUNCTION quorvel.unreadable_room_keys(room jsonb) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(array_agg(f.key), '{}')
    FROM (VALUES ('id', 'text'), ('type', 'chat type'), ('createdAt', 'time'), ('lastActivity', 'time'),
                 ('participantIds', 'texts'), ('isGroupChat', 'flag'), ('messageCount', 'integer'),
                 ('chatTitle', 'text'), ('isRead', 'flag'), ('whoRead', 'texts'), ('recordingId', 'text'),
                 ('recordingDuration', 'integer'), ('fileName', 'text'), ('summary', 'text')) AS f(key, kind)
    WHERE NOT quorvel.reads_as(room -> f.key, f.kind)
$$;

-- What a participant who did not create a room changes in it: the traces of
-- their messages, those they add, where their library files it; and the
-- creator's title and summary only where none is stored.
CREATE OR REPLACE FUNCTION quorvel.is_participants_change(before jsonb, after jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT quorvel.keeps_all_but(before, after,
        ARRAY['lastActivity', 'messageCount', 'whoRead', 'participantIds', 'taskId', 'termId', 'courseId',
              'updatedAt']
        || ARRAY(SELECT k FROM unnest(ARRAY['chatTitle', 'summary']) AS k WHERE quorvel.text(before, k) = ''))
$$;

-- A new room names its creator first and beside them at most the AI
-- assistant; nobody is listed twice; a change is a participant's, keeps every
-- participant and the creator first, and adds only the AI assistant and the
-- writer's contacts as they were before the commit; others than the creator
-- make only a participant's change; no write leaves a value the app cannot
-- read in a field it reads (one already there refuses no other change);
-- never deleted. (Earlier versions took no `touched`.)
DROP FUNCTION IF EXISTS quorvel.can_write_room(jsonb, jsonb, text);
CREATE OR REPLACE FUNCTION quorvel.can_write_room(before jsonb, after jsonb, uid text, touched jsonb)
RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
DECLARE
    after_ids text[] := quorvel.texts(after, 'participantIds');
    before_ids text[] := quorvel.texts(before, 'participantIds');
BEGIN
    IF after IS NULL THEN
        RETURN false;
    END IF;
    IF EXISTS (SELECT FROM unnest(quorvel.unreadable_room_keys(after)) AS k
               WHERE before IS NULL OR (before -> k) IS DISTINCT FROM (after -> k)) THEN
        RETURN false;
    END IF;
    IF cardinality(after_ids) <> (SELECT count(DISTINCT id) FROM unnest(after_ids) AS ids(id)) THEN
        RETURN false;
    END IF;
    IF before IS NULL THEN
        RETURN coalesce(after_ids[1], '') = uid
               AND coalesce(array_remove(after_ids[2:], quorvel.ai_assistant()), '{}') = '{}';
    END IF;
    RETURN uid = ANY (before_ids) AND coalesce(after_ids[1], '') = coalesce(before_ids[1], '')
           AND after_ids @> before_ids
           AND (uid = before_ids[1] OR quorvel.is_participants_change(before, after))
           AND NOT EXISTS (SELECT FROM unnest(after_ids) AS added(id)
                           WHERE NOT added.id = ANY (before_ids) AND added.id <> quorvel.ai_assistant()
                             AND NOT quorvel.lists_as_contact(uid, added.id, touched));
END
$$;

-- A copy is created, never written over: the recipient's copy is theirs
-- from then on. It copies an item the writer holds after the commit (saying
-- in every field but its holders what the writer's own says), of a chat both take part in (the writer
-- already before the commit), and names both as holders.
CREATE OR REPLACE FUNCTION quorvel.can_share_action_item(holder text, item_id text, before jsonb, after jsonb,
                                                         uid text, touched jsonb) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN before IS NOT NULL THEN
        -- A share that finds a copy of its own there (an older share, the
        -- sharer's other computer) leaves it as it is: it counts as held, in
        -- the commit that names its holder in the sharer's own item.
        after IS NOT NULL AND after = before AND uid = ANY (quorvel.texts(before, 'sharedWith'))
        AND holder = ANY (quorvel.texts(quorvel.consulted(touched, 'users/' || uid || '/actionItems', item_id,
                                                          'after'), 'sharedWith'))
        AND NOT holder = ANY (quorvel.texts(quorvel.consulted(touched, 'users/' || uid || '/actionItems', item_id,
                                                              'before'), 'sharedWith'))
    ELSE after IS NOT NULL AND quorvel.text(after, 'id') = item_id
           AND quorvel.texts(after, 'sharedWith') @> ARRAY[uid, holder]
           AND coalesce((SELECT own IS NOT NULL AND quorvel.keeps_all_but(own, after, ARRAY['sharedWith'])
                         FROM (SELECT quorvel.consulted(touched, 'users/' || uid || '/actionItems', item_id,
                                                        'after') AS own) AS writers),
                        false)
           AND uid = ANY (quorvel.participants(quorvel.text(after, 'chatId'), touched, 'before'))
           AND holder = ANY (quorvel.participants(quorvel.text(after, 'chatId'), touched, 'after'))
    END
$$;

-- A pending request in the writer's own name, made from their profile as it
-- stands after the commit, with the address they sign in with.
CREATE OR REPLACE FUNCTION quorvel.is_request_of(request jsonb, uid text, touched jsonb) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT quorvel.text(request, 'fromId') = uid AND quorvel.text(request, 'id') = uid
           AND quorvel.text(request, 'status') = 'pending'
           AND quorvel.text(request, 'fromEmail') = quorvel.text(profile, 'email')
           AND quorvel.is_sign_in_address(quorvel.text(request, 'fromEmail'), uid)
           AND quorvel.text(request, 'fromName') = quorvel.text(profile, 'fullName')
           AND quorvel.text(request, 'fromProfileImageUrl') = quorvel.text(profile, 'profileImageUrl')
    FROM (SELECT quorvel.consulted(touched, 'users', uid, 'after') AS profile) AS p
$$;

-- The recipient only answers (once: a pending request becomes accepted or
-- declined, never pending again) or removes requests they received; nobody
-- asks themselves. A sender asks once: again only after a decline, and
-- never someone already in their contacts.
CREATE OR REPLACE FUNCTION quorvel.can_write_contact_request(s text[], before jsonb, after jsonb, uid text,
                                                             touched jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
DECLARE
    recipient text := s[2];
    sender text := s[4];
BEGIN
    IF recipient = uid THEN
        RETURN sender <> uid AND before IS NOT NULL
               AND (after IS NULL OR (quorvel.keeps_all_but(before, after, ARRAY['status'])
                                      AND quorvel.text(before, 'status') = 'pending'
                                      AND quorvel.text(after, 'status') IN ('accepted', 'declined')));
    END IF;
    RETURN sender = uid AND after IS NOT NULL AND quorvel.is_request_of(after, uid, touched)
           AND (before IS NULL OR quorvel.text(before, 'status') = 'declined')
           AND quorvel.consulted(touched, 'users/' || uid || '/contacts', recipient, 'before') IS NULL;
END
$$;

-- The commit turns the pending request users/<recipient>/contact-requests/<sender>
-- into an accepted one.
CREATE OR REPLACE FUNCTION quorvel.accepts_request(recipient text, sender text, touched jsonb) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT quorvel.text(quorvel.consulted(touched, 'users/' || recipient || '/contact-requests', sender, 'before'),
                        'status') = 'pending'
           AND quorvel.text(quorvel.consulted(touched, 'users/' || recipient || '/contact-requests', sender, 'after'),
                            'status') = 'accepted'
$$;

-- Accepting: in the commit that turns the owner's pending request to the
-- writer into an accepted one, the writer puts themselves, as their profile
-- says and with the address they sign in with, into the owner's contacts.
CREATE OR REPLACE FUNCTION quorvel.can_write_accepted_contact(s text[], after jsonb, uid text, touched jsonb)
RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT s[4] = uid AND after IS NOT NULL AND quorvel.accepts_request(uid, s[2], touched)
           AND quorvel.text(after, 'uid') = uid
           AND quorvel.is_sign_in_address(quorvel.text(after, 'email'), uid)
           AND quorvel.text(after, 'email') = quorvel.text(quorvel.consulted(touched, 'users', uid, 'after'), 'email')
           AND quorvel.text(after, 'fullName')
               = quorvel.text(quorvel.consulted(touched, 'users', uid, 'after'), 'fullName')
$$;

CREATE OR REPLACE FUNCTION quorvel.can_write_message_copy(s text[], before jsonb, after jsonb, uid text,
                                                          touched jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
DECLARE
    holder text := s[2];
    chat_id text := s[3];
    participants_before text[] := quorvel.participants(chat_id, touched, 'before');
    is_author boolean;
BEGIN
    -- Holders may always remove their own copies, e.g. with their account.
    IF after IS NULL AND holder = uid THEN
        RETURN true;
    END IF;
    IF NOT (uid = ANY (participants_before) AND holder = ANY (quorvel.participants(chat_id, touched, 'after'))) THEN
        RETURN false;
    END IF;
    IF before IS NULL THEN
        RETURN after IS NULL OR quorvel.is_own_message(after, uid, participants_before)
               OR quorvel.is_writers_copy(after, chat_id, s[4], uid, touched);
    END IF;
    is_author := quorvel.message_author(before, participants_before) = uid;
    IF after IS NULL THEN
        RETURN is_author;
    END IF;
    IF NOT quorvel.keeps(before, after, ARRAY['fromId', 'isAI', 'requestedBy']) THEN
        RETURN false;
    END IF;
    RETURN is_author
           OR (holder = uid AND quorvel.keeps_all_but(before, after, ARRAY['isStared', 'isRead', 'recordingFileName']));
END
$$;

CREATE OR REPLACE FUNCTION quorvel.can_write_latest_message(s text[], before jsonb, after jsonb, uid text,
                                                            touched jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
DECLARE
    holder text := s[2];
    chat_id text := s[4];
    participants_before text[] := quorvel.participants(chat_id, touched, 'before');
    replaces_own_or_nothing boolean;
BEGIN
    IF holder = uid THEN
        RETURN true;
    END IF;
    IF NOT (uid = ANY (participants_before) AND holder = ANY (quorvel.participants(chat_id, touched, 'after'))) THEN
        RETURN false;
    END IF;
    replaces_own_or_nothing := before IS NULL OR quorvel.message_author(before, participants_before) = uid;
    IF after IS NULL THEN
        RETURN replaces_own_or_nothing;
    END IF;
    IF quorvel.is_own_message(after, uid, participants_before) THEN
        RETURN true;
    END IF;
    RETURN replaces_own_or_nothing
           AND quorvel.is_writers_copy(after, chat_id, quorvel.text(after, 'id'), uid, touched);
END
$$;

-- `before` and `after`: the document before and after the whole commit
-- (NULL: absent).
CREATE OR REPLACE FUNCTION quorvel.can_write(collection text, document_id text, before jsonb, after jsonb,
                                             uid text, touched jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    s text[] := string_to_array(collection || '/' || document_id, '/');
    n int := cardinality(s);
BEGIN
    IF quorvel.is_owner() THEN
        RETURN true;
    END IF;
    IF uid IS NULL THEN
        RETURN false;
    END IF;
    CASE s[1]
    WHEN 'users' THEN
        IF n = 4 AND s[3] = 'contact-requests' THEN
            RETURN quorvel.can_write_contact_request(s, before, after, uid, touched);
        END IF;
        -- The owner lists someone only in the commit that accepts their
        -- request (and removes them at will).
        IF n = 4 AND s[3] = 'contacts' AND s[2] = uid THEN
            RETURN after IS NULL OR quorvel.accepts_request(uid, s[4], touched);
        END IF;
        -- A profile shows the address its account signs in with.
        IF n = 2 AND s[2] = uid THEN
            RETURN after IS NULL OR quorvel.is_sign_in_address(quorvel.text(after, 'email'), uid);
        END IF;
        RETURN s[2] = uid
               OR (n = 4 AND s[3] = 'actionItems'
                   AND quorvel.can_share_action_item(s[2], s[4], before, after, uid, touched))
               OR (n = 4 AND s[3] = 'contacts' AND quorvel.can_write_accepted_contact(s, after, uid, touched));
    WHEN 'email-directory' THEN
        -- Only the entry of the writer's own address, naming them (no row is
        -- kept: the server has it with the account); of others, only the
        -- removal of one naming them, as the embedded store has.
        RETURN n = 2 AND CASE WHEN s[2] = quorvel.address_key(coalesce(
                                  (SELECT a.email FROM quorvel.accounts AS a WHERE a.uid = can_write.uid), ''))
                              THEN after IS NULL OR quorvel.text(after, 'uid') = uid
                              ELSE after IS NULL AND quorvel.text(before, 'uid') = uid END;
    WHEN 'chatrooms' THEN
        RETURN n = 2 AND quorvel.can_write_room(before, after, uid, touched);
    WHEN 'messages' THEN
        RETURN CASE WHEN n = 2 THEN s[2] = uid
                    ELSE n = 4 AND quorvel.can_write_message_copy(s, before, after, uid, touched) END;
    WHEN 'latest-messages' THEN
        RETURN CASE WHEN n = 2 THEN s[2] = uid
                    ELSE n = 4 AND s[3] = 'user-messages'
                         AND quorvel.can_write_latest_message(s, before, after, uid, touched) END;
    WHEN 'stared-messages' THEN
        RETURN s[2] = uid AND (n = 2 OR (n = 4 AND s[3] = 'messages'));
    ELSE
        RETURN false;
    END CASE;
END
$$;

-- For the connected account.
CREATE OR REPLACE FUNCTION quorvel.readable(collection text, document_id text, data jsonb) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT quorvel.is_owner() OR quorvel.can_read(collection, document_id, data, quorvel.current_uid())
$$;

ALTER TABLE quorvel.documents ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS documents_read ON quorvel.documents;
CREATE POLICY documents_read ON quorvel.documents FOR SELECT TO quorvel_user
    USING (quorvel.readable(collection, document_id, data));
