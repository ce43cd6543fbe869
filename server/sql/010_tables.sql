-- Zarid's tables. Runs on a hosted Supabase project as it is.

create extension if not exists pgcrypto;

create table if not exists public.profiles (
  id                uuid primary key references auth.users (id) on delete cascade,
  username          text,
  display_name      text,
  bio               text,
  avatar_url        text,
  social_links      jsonb,
  cameras           text[],
  camera_colors     jsonb,
  analytics_opt_in  boolean not null default false,
  created_at        timestamptz not null default now(),
  updated_at        timestamptz not null default now()
);
create unique index if not exists profiles_username_key on public.profiles (lower(username));

create table if not exists public.recipes (
  id                uuid primary key default gen_random_uuid(),
  name              text not null default '',
  slug              text,
  description       text,
  camera_brand      text not null check (camera_brand in ('fujifilm', 'ricoh')),
  visibility        text not null default 'draft' check (visibility in ('draft', 'personal', 'published')),
  user_id           uuid not null,
  min_compat_level  integer not null default 1,
  tags              text[] not null default '{}',
  favorite_count    bigint not null default 0,
  created_at        timestamptz not null default now(),
  updated_at        timestamptz not null default now(),
  constraint recipes_user_id_profiles_fkey foreign key (user_id) references public.profiles (id) on delete cascade
);
create index if not exists recipes_user_id_idx on public.recipes (user_id);
create index if not exists recipes_visibility_idx on public.recipes (visibility, favorite_count desc);

create table if not exists public.fujifilm_settings (
  recipe_id             uuid primary key references public.recipes (id) on delete cascade,
  film_simulation       text not null,
  grain_effect          text not null default 'Off',
  grain_size            text,
  color_chrome_effect   text not null default 'Off',
  color_chrome_fx_blue  text not null default 'Off',
  white_balance         text not null,
  wb_shift_red          integer not null default 0,
  wb_shift_blue         integer not null default 0,
  dynamic_range         text not null,
  highlight             double precision,
  shadow                double precision,
  color                 integer,
  sharpness             integer not null default 0,
  noise_reduction       integer not null default 0,
  clarity               integer not null default 0
);

create table if not exists public.ricoh_settings (
  recipe_id                uuid primary key references public.recipes (id) on delete cascade,
  image_control            text not null,
  saturation               integer,
  hue                      integer,
  contrast                 integer not null default 0,
  contrast_highlight       integer not null default 0,
  contrast_shadow          integer not null default 0,
  sharpness                integer not null default 0,
  shading                  integer not null default 0,
  clarity                  integer not null default 0,
  key                      integer not null default 0,
  white_balance            text not null,
  white_balance_kelvin     integer,
  wb_compensation_ab       integer not null default 0,
  wb_compensation_gm       integer not null default 0,
  filter_effect            text,
  toning                   text,
  grain_effect             text,
  grain_size               text,
  highlight_correction     text,
  shadow_correction        text,
  peripheral_illumination  text,
  noise_reduction          text
);

create table if not exists public.favorites (
  user_id     uuid not null references public.profiles (id) on delete cascade,
  recipe_id   uuid not null references public.recipes (id) on delete cascade,
  created_at  timestamptz not null default now(),
  primary key (user_id, recipe_id)
);
create index if not exists favorites_recipe_id_idx on public.favorites (recipe_id);

create table if not exists public.recipe_photos (
  recipe_id      uuid not null references public.recipes (id) on delete cascade,
  file_name      text not null check (file_name <> '' and position('/' in file_name) = 0),
  display_order  integer not null default 0,
  created_at     timestamptz not null default now(),
  camera_make    text,
  camera_model   text,
  lens_model     text,
  focal_length   text,
  aperture       text,
  shutter_speed  text,
  iso            text,
  primary key (recipe_id, file_name)
);

-- Rate limits live outside the exposed schema: per action, at most
-- max_count writes by one user within window_seconds.
create schema if not exists app_private;

create table if not exists app_private.rate_limits (
  action          text primary key,
  max_count       integer not null,
  window_seconds  integer not null
);

create table if not exists app_private.rate_events (
  user_id  uuid not null,
  action   text not null,
  at       timestamptz not null default now()
);
create index if not exists rate_events_lookup_idx on app_private.rate_events (user_id, action, at);

insert into app_private.rate_limits (action, max_count, window_seconds) values
  ('favorites', 120, 60),
  ('recipes', 30, 3600),
  ('recipe_photos', 200, 3600)
on conflict (action) do nothing;

grant usage on schema public to anon, authenticated, service_role;
grant select on public.profiles, public.recipes, public.fujifilm_settings, public.ricoh_settings,
  public.favorites, public.recipe_photos to anon, authenticated;
grant insert, update on public.profiles to authenticated;
grant insert, update, delete on public.recipes, public.fujifilm_settings, public.ricoh_settings,
  public.favorites, public.recipe_photos to authenticated;
grant all on all tables in schema public to service_role;
