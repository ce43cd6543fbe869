-- What a hosted Supabase project already provides and the local zarid-backend
-- has to create itself: the request roles, the auth schema with its users,
-- sessions and one-time flows, the claim helpers, and the storage catalogue.
-- Applied only to a local database; a hosted project starts at 010.

create extension if not exists pgcrypto;

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
end
$$;

create schema if not exists auth;

create table if not exists auth.users (
  id                  uuid primary key default gen_random_uuid(),
  email               text not null unique,
  encrypted_password  text,
  raw_user_meta_data  jsonb not null default '{}'::jsonb,
  raw_app_meta_data   jsonb not null default '{}'::jsonb,
  email_confirmed_at  timestamptz,
  last_sign_in_at     timestamptz,
  created_at          timestamptz not null default now(),
  updated_at          timestamptz not null default now()
);

-- What accounts are told apart by: the address in one form (compatibility
-- form, case folded, the domain in IDNA's ASCII form). zarid-backend sets it
-- for every account it makes and fills it in for accounts made before (or by
-- hand), which are NULL until then; an address it cannot key gets a marker
-- without "@" and is found by its stored text alone.
alter table auth.users add column if not exists email_key text;
create unique index if not exists users_email_key_idx on auth.users (email_key);
create index if not exists users_unkeyed_idx on auth.users (created_at) where email_key is null;
-- The form of the key: 2 is full case folding ("straße" is "strasse") and a
-- domain without its trailing dot. Keys kept before it (NULL here, for the
-- rows that existed when the column came) are made again in this form by
-- zarid-backend; a key two accounts would then share stays with the one
-- that has it, the other is found by its stored text.
alter table auth.users add column if not exists email_key_form smallint;
alter table auth.users alter column email_key_form set default 2;
create index if not exists users_rekey_idx on auth.users (created_at)
  where email_key is null or email_key_form is distinct from 2;

create table if not exists auth.sessions (
  id          uuid primary key default gen_random_uuid(),
  user_id     uuid not null references auth.users (id) on delete cascade,
  created_at  timestamptz not null default now()
);
-- A session opened from a password-recovery link may set a new password
-- without naming the current one: once, within its first hour.
alter table auth.sessions add column if not exists recovery boolean not null default false;

-- Refresh tokens are stored as SHA-256 digests only.
create table if not exists auth.refresh_tokens (
  token_hash  text primary key,
  session_id  uuid not null references auth.sessions (id) on delete cascade,
  revoked     boolean not null default false,
  revoked_at  timestamptz,
  created_at  timestamptz not null default now()
);
alter table auth.refresh_tokens add column if not exists revoked_at timestamptz;

-- One-time flows: provider sign-in codes and password recovery. The verify
-- token (recovery mail) and the authorisation code are stored as digests.
create table if not exists auth.flow_state (
  id                     uuid primary key default gen_random_uuid(),
  user_id                uuid not null references auth.users (id) on delete cascade,
  kind                   text not null check (kind in ('oauth', 'recovery')),
  code_challenge         text,
  code_challenge_method  text,
  verify_token_hash      text unique,
  auth_code_hash         text unique,
  redirect_to            text,
  created_at             timestamptz not null default now()
);

create or replace function auth.uid() returns uuid
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'
  )::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'
  )
$$;

create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

grant usage on schema auth to anon, authenticated, service_role;
grant execute on function auth.uid(), auth.role(), auth.jwt() to anon, authenticated, service_role;

-- Stored objects: the bytes live in files under the server's storage folder,
-- their catalogue entries here.
create schema if not exists storage;

create table if not exists storage.buckets (
  id      text primary key,
  public  boolean not null default true
);

create table if not exists storage.objects (
  id             uuid not null default gen_random_uuid() unique,
  bucket_id      text not null references storage.buckets (id),
  name           text not null,
  owner          uuid,
  content_type   text,
  cache_control  text,
  size           bigint not null default 0,
  created_at     timestamptz not null default now(),
  updated_at     timestamptz not null default now(),
  primary key (bucket_id, name)
);
-- Each account's stored bytes are summed at every upload (the storage quota).
create index if not exists objects_owner_idx on storage.objects (owner);

insert into storage.buckets (id, public) values
  ('recipe-photos', true), ('avatars', true), ('camera-bodies', true)
on conflict (id) do nothing;
