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

-- The notice is [id, the account that made the change or null, table, type,
-- the row's primary key (the trigger's arguments name its columns)], so the
-- feed can queue the change by account and by row before it reads it.
create or replace function realtime.capture_change() returns trigger
language plpgsql security definer set search_path = realtime, pg_temp as $$
declare
  change_id bigint;
  row_values jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
  row_key jsonb;
begin
  insert into realtime.changes (table_name, type, record, old_record)
  values (tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into change_id;
  select coalesce(jsonb_agg(row_values -> k.name order by k.n), '[]'::jsonb) into row_key
    from unnest(tg_argv) with ordinality as k(name, n);
  perform pg_notify('zarid_realtime', json_build_array(change_id,
    nullif(current_setting('request.jwt.claim.sub', true), ''), tg_table_name, tg_op, row_key)::text);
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

-- Whether a deleted row was readable by the caller. The row no longer
-- exists, so the read policies of the followed tables are evaluated on the
-- old values here; keep this in step with 020_policies.sql.
create or replace function realtime.deleted_row_visible(p_table text, p_old jsonb) returns boolean
language sql stable as $$
  select case p_table
    when 'profiles' then true
    when 'favorites' then (p_old ->> 'user_id')::uuid = auth.uid()
    when 'recipes' then p_old ->> 'visibility' = 'published' or (p_old ->> 'user_id')::uuid = auth.uid()
    else false
  end
$$;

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
grant execute on function realtime.deleted_row_visible(text, jsonb) to anon, authenticated;
