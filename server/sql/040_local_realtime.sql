-- Change capture for the local realtime feed: row triggers write each change
-- of the followed tables to realtime.changes and NOTIFY it, so payloads are
-- not bound by the NOTIFY size limit. A hosted project delivers changes
-- through its own realtime service instead and does not need this file.

create schema if not exists realtime;

create table if not exists realtime.changes (
  id                bigserial primary key,
  table_name        text not null,
  type              text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  record            jsonb,
  old_record        jsonb,
  commit_timestamp  timestamptz not null default now()
);

-- What the values of a change take at most (uncompressed), for the feed's
-- books of the log's disk use.
alter table realtime.changes add column if not exists account text;
alter table realtime.changes add column if not exists bytes bigint not null default 0;

-- Accounts whose share of the change log is full ('' for changes no account
-- made, '*' for the whole log), kept by the realtime feed from its books:
-- their changes are logged without their values (bytes -1), and the feed
-- tells whoever follows them to read anew.
create table if not exists realtime.full_accounts (account text primary key);

-- The notice is [id, the account that made the change or null, table, type,
-- the row's primary key (the trigger's arguments name its columns), the
-- bytes the log keeps of its values (-1: none), the version's short values
-- (those whose JSON text is at most 100 bytes: keys, owners, states, counts)],
-- so the feed can queue the change by account and by row before it reads it,
-- keep its books, and tell a change it does not keep to the channels whose
-- filters it matches only. A change of a full account (or of anyone's, when
-- the whole log is full) writes no row: nothing would read it, and a flood of
-- such rows grew the log by hundreds of megabytes past its bound.
create or replace function realtime.capture_change() returns trigger
language plpgsql security definer set search_path = realtime, pg_temp as $$
declare
  change_id bigint;
  row_values jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
  row_key jsonb;
  short_values jsonb;
  v_account text := lower(nullif(current_setting('request.jwt.claim.sub', true), ''));
  v_record jsonb := case when tg_op <> 'DELETE' then to_jsonb(new) end;
  v_old jsonb := case when tg_op <> 'INSERT' then to_jsonb(old) end;
  v_bytes bigint;
begin
  if exists (select 1 from realtime.full_accounts f where f.account in ('*', coalesce(v_account, ''))) then
    change_id := nextval(pg_get_serial_sequence('realtime.changes', 'id'));
    v_bytes := -1;
  else
    v_bytes := coalesce(pg_column_size(v_record), 0) + coalesce(pg_column_size(v_old), 0);
    insert into realtime.changes (table_name, type, record, old_record, account, bytes)
    values (tg_table_name, tg_op, v_record, v_old, v_account, v_bytes)
    returning id into change_id;
  end if;
  select coalesce(jsonb_agg(row_values -> k.name order by k.n), '[]'::jsonb) into row_key
    from unnest(tg_argv) with ordinality as k(name, n);
  select coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb) into short_values
    from jsonb_each(row_values) as e where octet_length(e.value::text) <= 100;
  perform pg_notify('zarid_realtime', json_build_array(change_id, v_account, tg_table_name, tg_op, row_key, v_bytes, short_values)::text);
  return null;
end
$$;

revoke all on function realtime.capture_change() from public;

drop trigger if exists realtime_capture on public.recipes;
create trigger realtime_capture after insert or update or delete on public.recipes
  for each row execute function realtime.capture_change('id');
drop trigger if exists realtime_capture on public.favorites;
create trigger realtime_capture after insert or update or delete on public.favorites
  for each row execute function realtime.capture_change('user_id', 'recipe_id');
drop trigger if exists realtime_capture on public.profiles;
create trigger realtime_capture after insert or update or delete on public.profiles
  for each row execute function realtime.capture_change('id');

-- Which of some versions of rows of a followed table the caller may read,
-- each as a change left it (a new row, a row as an update left it, a
-- deleted row's old values): the table's read policies that apply to the
-- caller's role (those of SELECT and ALL, as row-level security combines
-- them: any permissive one, and every restrictive one) are evaluated on the
-- version's own values, as they would be on a row that held them. Answers
-- the ordinals (from 1) of the readable ones in `p_records`, a JSON array.
-- Runs as the caller, so auth.uid() and the policies' sub-selects see what
-- the caller sees; the policies are read from the catalogue at each call,
-- so nothing here needs keeping in step with 020_policies.sql.
create or replace function realtime.readable_records(p_table text, p_records jsonb) returns setof bigint
language plpgsql security invoker set search_path = pg_catalog, pg_temp as $$
declare
  v_table regclass := to_regclass(format('public.%I', p_table));
  v_secured boolean;
  v_permissive text;
  v_restrictive text;
begin
  if v_table is null or not has_table_privilege(v_table, 'SELECT') then
    return;
  end if;
  select c.relrowsecurity into v_secured from pg_class c where c.oid = v_table;
  if v_secured then
    select string_agg(format('(%s)', pg_get_expr(p.polqual, p.polrelid)), ' or ') filter (where p.polpermissive),
           string_agg(format('(%s)', pg_get_expr(p.polqual, p.polrelid)), ' and ') filter (where not p.polpermissive)
      into v_permissive, v_restrictive
      from pg_policy p
     where p.polrelid = v_table and p.polcmd in ('r', '*') and p.polqual is not null
       and (0::oid = any (p.polroles)
            or exists (select 1 from unnest(p.polroles) as r(id) where pg_has_role(current_user, r.id, 'USAGE')));
    if v_permissive is null then
      return; -- no policy lets a row through
    end if;
  end if;
  -- The version is named as the table, so the policies' column references
  -- (bare, or qualified in their sub-selects) are its values.
  return query execute format(
    'select version_at from jsonb_array_elements($1) with ordinality as versions(version_values, version_at), '
    'jsonb_populate_record(null::%s, versions.version_values) as %I where (%s) and (%s)',
    v_table, p_table, coalesce(v_permissive, 'true'), coalesce(v_restrictive, 'true'))
  using p_records;
end
$$;

revoke all on function realtime.readable_records(text, jsonb) from public;

-- Replaced by realtime.readable_records, which reads the policies themselves.
drop function if exists realtime.deleted_row_visible(text, jsonb);

-- Ended sessions (logout, account deletion, a password change, a reused
-- refresh token): the realtime feed closes the channels joined with them.
create or replace function realtime.session_ended() returns trigger
language plpgsql security definer set search_path = realtime, pg_temp as $$
begin
  perform pg_notify('zarid_sessions', old.id::text);
  return null;
end
$$;

revoke all on function realtime.session_ended() from public;

drop trigger if exists realtime_session_ended on auth.sessions;
create trigger realtime_session_ended after delete on auth.sessions
  for each row execute function realtime.session_ended();

grant usage on schema realtime to anon, authenticated;
grant execute on function realtime.readable_records(text, jsonb) to anon, authenticated;
