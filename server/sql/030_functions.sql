-- Triggers and the remote procedures of the client.

-- A new account gets its profile row; the display name comes from the
-- sign-up metadata.
create or replace function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  insert into public.profiles (id, display_name)
  values (new.id, nullif(btrim(new.raw_user_meta_data ->> 'display_name'), ''))
  on conflict (id) do nothing;
  return new;
end
$$;
drop trigger if exists on_auth_user_created on auth.users;
create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();

-- updated_at follows real edits; a favourite count change is no edit.
create or replace function public.touch_updated_at() returns trigger
language plpgsql as $$
begin
  if (to_jsonb(new) - 'favorite_count' - 'updated_at') = (to_jsonb(old) - 'favorite_count' - 'updated_at') then
    return new;
  end if;
  new.updated_at := now();
  return new;
end
$$;
drop trigger if exists recipes_touch_updated_at on public.recipes;
create trigger recipes_touch_updated_at before update on public.recipes
  for each row execute function public.touch_updated_at();
drop trigger if exists profiles_touch_updated_at on public.profiles;
create trigger profiles_touch_updated_at before update on public.profiles
  for each row execute function public.touch_updated_at();

-- Callers cannot write the counters and creation times the database keeps.
create or replace function public.protect_recipe_columns() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') then
    if tg_op = 'INSERT' then
      new.favorite_count := 0;
      new.created_at := now();
      new.updated_at := now();
    else
      new.favorite_count := old.favorite_count;
      new.created_at := old.created_at;
    end if;
  end if;
  return new;
end
$$;
drop trigger if exists recipes_protect_columns on public.recipes;
create trigger recipes_protect_columns before insert or update on public.recipes
  for each row execute function public.protect_recipe_columns();

-- favorite_count is kept by the favourites themselves.
create or replace function public.update_favorite_count() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if tg_op in ('DELETE', 'UPDATE') then
    update public.recipes set favorite_count = greatest(favorite_count - 1, 0) where id = old.recipe_id;
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    update public.recipes set favorite_count = favorite_count + 1 where id = new.recipe_id;
  end if;
  return null;
end
$$;
drop trigger if exists favorites_count on public.favorites;
create trigger favorites_count after insert or delete or update of recipe_id on public.favorites
  for each row execute function public.update_favorite_count();

-- Rate limits: refuses with P0001 "rate_limit_exceeded: ... for <action>".
create or replace function app_private.check_rate_limit(p_action text) returns void
language plpgsql security definer set search_path = app_private, pg_temp as $$
declare
  lim app_private.rate_limits;
  used integer;
  caller uuid := auth.uid();
begin
  if caller is null then
    return;
  end if;
  select * into lim from app_private.rate_limits where action = p_action;
  if not found then
    return;
  end if;
  delete from app_private.rate_events
   where user_id = caller and action = p_action
     and at < now() - make_interval(secs => lim.window_seconds);
  select count(*) into used from app_private.rate_events where user_id = caller and action = p_action;
  if used >= lim.max_count then
    raise exception using errcode = 'P0001',
      message = format('rate_limit_exceeded: at most %s in %s seconds for %s', lim.max_count, lim.window_seconds, p_action);
  end if;
  insert into app_private.rate_events (user_id, action) values (caller, p_action);
end
$$;

create or replace function app_private.rate_limit_insert() returns trigger
language plpgsql as $$
begin
  perform app_private.check_rate_limit(tg_table_name);
  return new;
end
$$;
drop trigger if exists favorites_rate_limit on public.favorites;
create trigger favorites_rate_limit before insert on public.favorites
  for each row execute function app_private.rate_limit_insert();
drop trigger if exists recipes_rate_limit on public.recipes;
create trigger recipes_rate_limit before insert on public.recipes
  for each row execute function app_private.rate_limit_insert();
drop trigger if exists recipe_photos_rate_limit on public.recipe_photos;
create trigger recipe_photos_rate_limit before insert on public.recipe_photos
  for each row execute function app_private.rate_limit_insert();

grant usage on schema app_private to anon, authenticated;
revoke all on all functions in schema app_private from public;
grant execute on function app_private.check_rate_limit(text), app_private.rate_limit_insert() to authenticated;

-- The recipes a name or a configuration is compared with: published
-- recipes of everyone and the caller's own saved ones.
create or replace function app_private.visible_saved_recipes() returns setof public.recipes
language sql stable security definer set search_path = public, pg_temp as $$
  select * from public.recipes r
   where r.visibility <> 'draft' and (r.visibility = 'published' or r.user_id = auth.uid())
$$;

create or replace function app_private.author_name(p_user_id uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
  select coalesce(nullif(display_name, ''), username, '') from public.profiles where id = p_user_id
$$;

-- Checks common to both saving procedures; raises the client's refusals.
create or replace function app_private.check_recipe_save(
  p_id uuid, p_name text, p_visibility text, p_user_id uuid, p_camera_brand text) returns void
language plpgsql security definer set search_path = public, pg_temp as $$
declare
  owner uuid;
  brand text;
  conflict public.recipes;
begin
  if auth.uid() is null or p_user_id is distinct from auth.uid() then
    raise exception using errcode = '42501', message = 'p_user_id must be the signed-in user';
  end if;
  if p_id is null then
    raise exception using errcode = '22023', message = 'p_id is required';
  end if;
  select user_id, camera_brand into owner, brand from public.recipes where id = p_id;
  if found and owner <> auth.uid() then
    raise exception using errcode = '42501', message = 'recipe belongs to another user';
  end if;
  if p_visibility is null or p_visibility not in ('draft', 'personal', 'published') then
    raise exception using errcode = '22023', message = 'unknown visibility';
  end if;
  if p_visibility <> 'draft' then
    if coalesce(btrim(p_name), '') = '' then
      raise exception using errcode = '22023', message = 'a saved recipe needs a name';
    end if;
    select * into conflict from app_private.visible_saved_recipes() r
     where r.id <> p_id and lower(btrim(r.name)) = lower(btrim(p_name))
     order by r.created_at limit 1;
    if found then
      raise exception using errcode = 'P0001',
        message = 'name_taken: ' || coalesce(app_private.author_name(conflict.user_id), '');
    end if;
  end if;
end
$$;

create or replace function app_private.raise_duplicate(p_user_id uuid) returns void
language plpgsql as $$
begin
  raise exception using errcode = 'P0001',
    message = 'duplicate_settings: ' || coalesce(app_private.author_name(p_user_id), '');
end
$$;

create or replace function app_private.slug_of(p_name text) returns text
language sql immutable as $$
  select nullif(btrim(regexp_replace(lower(coalesce(p_name, '')), '[^a-z0-9]+', '-', 'g'), '-'), '')
$$;

-- The recipes row of a save, shared by both brands' upserts. Runs as the
-- caller, so row-level security decides what may be written.
create or replace function app_private.save_recipe_row(
  p_id uuid, p_name text, p_description text, p_brand text, p_visibility text, p_user_id uuid,
  p_min_compat_level integer, p_tags text[])
returns void
language plpgsql security invoker set search_path = public, pg_temp as $$
begin
  insert into public.recipes (id, name, slug, description, camera_brand, visibility, user_id, min_compat_level, tags)
  values (p_id, btrim(p_name), app_private.slug_of(p_name), p_description, p_brand, p_visibility, p_user_id,
          coalesce(p_min_compat_level, 1), coalesce(p_tags, '{}'))
  on conflict (id) do update set
    name = excluded.name, slug = excluded.slug, description = excluded.description,
    camera_brand = excluded.camera_brand, visibility = excluded.visibility,
    min_compat_level = excluded.min_compat_level, tags = excluded.tags;
end
$$;

create or replace function public.upsert_custom_recipe(
  p_id uuid, p_name text, p_camera_brand text, p_visibility text, p_user_id uuid,
  p_min_compat_level integer, p_film_simulation text, p_grain_effect text,
  p_color_chrome_effect text, p_color_chrome_fx_blue text, p_white_balance text,
  p_wb_shift_red integer, p_wb_shift_blue integer, p_dynamic_range text,
  p_sharpness integer, p_noise_reduction integer, p_clarity integer,
  p_tags text[] default '{}', p_description text default null, p_grain_size text default null,
  p_highlight double precision default null, p_shadow double precision default null,
  p_color integer default null)
returns void
language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  dup public.recipes;
begin
  if p_camera_brand is distinct from 'fujifilm' then
    raise exception using errcode = '22023', message = 'upsert_custom_recipe saves Fujifilm recipes';
  end if;
  perform app_private.check_recipe_save(p_id, p_name, p_visibility, p_user_id, p_camera_brand);
  if p_visibility <> 'draft' then
    select r.* into dup from app_private.visible_saved_recipes() r
      join public.fujifilm_settings s on s.recipe_id = r.id
     where r.id <> p_id
       and s.film_simulation is not distinct from p_film_simulation
       and s.grain_effect is not distinct from p_grain_effect
       and s.grain_size is not distinct from p_grain_size
       and s.color_chrome_effect is not distinct from p_color_chrome_effect
       and s.color_chrome_fx_blue is not distinct from p_color_chrome_fx_blue
       and s.white_balance is not distinct from p_white_balance
       and s.wb_shift_red is not distinct from p_wb_shift_red
       and s.wb_shift_blue is not distinct from p_wb_shift_blue
       and s.dynamic_range is not distinct from p_dynamic_range
       and s.highlight is not distinct from p_highlight
       and s.shadow is not distinct from p_shadow
       and s.color is not distinct from p_color
       and s.sharpness is not distinct from p_sharpness
       and s.noise_reduction is not distinct from p_noise_reduction
       and s.clarity is not distinct from p_clarity
     order by r.created_at limit 1;
    if found then
      perform app_private.raise_duplicate(dup.user_id);
    end if;
  end if;
  perform app_private.save_recipe_row(p_id, p_name, p_description, 'fujifilm', p_visibility, p_user_id,
                                      p_min_compat_level, p_tags);
  insert into public.fujifilm_settings (recipe_id, film_simulation, grain_effect, grain_size,
    color_chrome_effect, color_chrome_fx_blue, white_balance, wb_shift_red, wb_shift_blue,
    dynamic_range, highlight, shadow, color, sharpness, noise_reduction, clarity)
  values (p_id, p_film_simulation, p_grain_effect, p_grain_size, p_color_chrome_effect,
    p_color_chrome_fx_blue, p_white_balance, p_wb_shift_red, p_wb_shift_blue, p_dynamic_range,
    p_highlight, p_shadow, p_color, p_sharpness, p_noise_reduction, p_clarity)
  on conflict (recipe_id) do update set
    film_simulation = excluded.film_simulation, grain_effect = excluded.grain_effect,
    grain_size = excluded.grain_size, color_chrome_effect = excluded.color_chrome_effect,
    color_chrome_fx_blue = excluded.color_chrome_fx_blue, white_balance = excluded.white_balance,
    wb_shift_red = excluded.wb_shift_red, wb_shift_blue = excluded.wb_shift_blue,
    dynamic_range = excluded.dynamic_range, highlight = excluded.highlight, shadow = excluded.shadow,
    color = excluded.color, sharpness = excluded.sharpness, noise_reduction = excluded.noise_reduction,
    clarity = excluded.clarity;
  delete from public.ricoh_settings where recipe_id = p_id;
end
$$;

create or replace function public.upsert_custom_recipe_ricoh(
  p_id uuid, p_name text, p_visibility text, p_user_id uuid, p_min_compat_level integer,
  p_image_control text, p_contrast integer, p_contrast_highlight integer, p_contrast_shadow integer,
  p_sharpness integer, p_shading integer, p_clarity integer, p_key integer, p_white_balance text,
  p_wb_compensation_ab integer, p_wb_compensation_gm integer,
  p_tags text[] default '{}', p_description text default null,
  p_saturation integer default null, p_hue integer default null,
  p_white_balance_kelvin integer default null, p_filter_effect text default null,
  p_toning text default null, p_grain_effect text default null, p_grain_size text default null,
  p_highlight_correction text default null, p_shadow_correction text default null,
  p_peripheral_illumination text default null, p_noise_reduction text default null)
returns void
language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  dup public.recipes;
begin
  perform app_private.check_recipe_save(p_id, p_name, p_visibility, p_user_id, 'ricoh');
  if p_visibility <> 'draft' then
    select r.* into dup from app_private.visible_saved_recipes() r
      join public.ricoh_settings s on s.recipe_id = r.id
     where r.id <> p_id
       and s.image_control is not distinct from p_image_control
       and s.saturation is not distinct from p_saturation
       and s.hue is not distinct from p_hue
       and s.contrast is not distinct from p_contrast
       and s.contrast_highlight is not distinct from p_contrast_highlight
       and s.contrast_shadow is not distinct from p_contrast_shadow
       and s.sharpness is not distinct from p_sharpness
       and s.shading is not distinct from p_shading
       and s.clarity is not distinct from p_clarity
       and s.key is not distinct from p_key
       and s.white_balance is not distinct from p_white_balance
       and s.white_balance_kelvin is not distinct from p_white_balance_kelvin
       and s.wb_compensation_ab is not distinct from p_wb_compensation_ab
       and s.wb_compensation_gm is not distinct from p_wb_compensation_gm
       and s.filter_effect is not distinct from p_filter_effect
       and s.toning is not distinct from p_toning
       and s.grain_effect is not distinct from p_grain_effect
       and s.grain_size is not distinct from p_grain_size
       and s.highlight_correction is not distinct from p_highlight_correction
       and s.shadow_correction is not distinct from p_shadow_correction
       and s.peripheral_illumination is not distinct from p_peripheral_illumination
       and s.noise_reduction is not distinct from p_noise_reduction
     order by r.created_at limit 1;
    if found then
      perform app_private.raise_duplicate(dup.user_id);
    end if;
  end if;
  perform app_private.save_recipe_row(p_id, p_name, p_description, 'ricoh', p_visibility, p_user_id,
                                      p_min_compat_level, p_tags);
  insert into public.ricoh_settings (recipe_id, image_control, saturation, hue, contrast,
    contrast_highlight, contrast_shadow, sharpness, shading, clarity, key, white_balance,
    white_balance_kelvin, wb_compensation_ab, wb_compensation_gm, filter_effect, toning,
    grain_effect, grain_size, highlight_correction, shadow_correction, peripheral_illumination,
    noise_reduction)
  values (p_id, p_image_control, p_saturation, p_hue, p_contrast, p_contrast_highlight,
    p_contrast_shadow, p_sharpness, p_shading, p_clarity, p_key, p_white_balance,
    p_white_balance_kelvin, p_wb_compensation_ab, p_wb_compensation_gm, p_filter_effect, p_toning,
    p_grain_effect, p_grain_size, p_highlight_correction, p_shadow_correction,
    p_peripheral_illumination, p_noise_reduction)
  on conflict (recipe_id) do update set
    image_control = excluded.image_control, saturation = excluded.saturation, hue = excluded.hue,
    contrast = excluded.contrast, contrast_highlight = excluded.contrast_highlight,
    contrast_shadow = excluded.contrast_shadow, sharpness = excluded.sharpness,
    shading = excluded.shading, clarity = excluded.clarity, key = excluded.key,
    white_balance = excluded.white_balance, white_balance_kelvin = excluded.white_balance_kelvin,
    wb_compensation_ab = excluded.wb_compensation_ab, wb_compensation_gm = excluded.wb_compensation_gm,
    filter_effect = excluded.filter_effect, toning = excluded.toning,
    grain_effect = excluded.grain_effect, grain_size = excluded.grain_size,
    highlight_correction = excluded.highlight_correction, shadow_correction = excluded.shadow_correction,
    peripheral_illumination = excluded.peripheral_illumination, noise_reduction = excluded.noise_reduction;
  delete from public.fujifilm_settings where recipe_id = p_id;
end
$$;

-- Saves the display order of a recipe's photos: the named files first, in
-- the given order, then any other rows in their previous order.
create or replace function public.set_recipe_photo_order(p_recipe_id uuid, p_ordered_filenames text[])
returns void
language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  named integer := coalesce(array_length(p_ordered_filenames, 1), 0);
begin
  if not exists (select 1 from public.recipes where id = p_recipe_id and user_id = auth.uid()) then
    raise exception using errcode = '42501', message = 'only the recipe''s owner can order its photos';
  end if;
  with wanted as (
    select name, min(ord) as ord from unnest(coalesce(p_ordered_filenames, '{}')) with ordinality as o(name, ord)
     group by name
  ), rest as (
    select p.file_name, row_number() over (order by p.display_order, p.created_at, p.file_name) as rn
      from public.recipe_photos p
     where p.recipe_id = p_recipe_id and not exists (select 1 from wanted w where w.name = p.file_name)
  )
  update public.recipe_photos p
     set display_order = coalesce((select w.ord - 1 from wanted w where w.name = p.file_name),
                                  named + (select r.rn - 1 from rest r where r.file_name = p.file_name))
   where p.recipe_id = p_recipe_id;
end
$$;

create or replace function public.check_recipe_name_available(p_name text, p_exclude_id uuid default null)
returns table (available boolean, conflict_author text, conflict_recipe_id uuid)
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  return query
    select false, app_private.author_name(r.user_id), r.id
      from app_private.visible_saved_recipes() r
     where (p_exclude_id is null or r.id <> p_exclude_id)
       and btrim(coalesce(p_name, '')) <> ''
       and lower(btrim(r.name)) = lower(btrim(p_name))
     order by r.created_at limit 1;
  if not found then
    return query select true, null::text, null::uuid;
  end if;
end
$$;

create or replace function public.check_username_available(p_username text, p_exclude_id uuid default null)
returns table (available boolean)
language sql stable security definer set search_path = public, pg_temp as $$
  select not exists (
    select 1 from public.profiles p
     where lower(p.username) = lower(btrim(coalesce(p_username, '')))
       and (p_exclude_id is null or p.id <> p_exclude_id))
$$;

revoke all on function public.upsert_custom_recipe, public.upsert_custom_recipe_ricoh,
  public.set_recipe_photo_order, public.check_recipe_name_available,
  public.check_username_available from public;
grant execute on function public.upsert_custom_recipe, public.upsert_custom_recipe_ricoh,
  public.set_recipe_photo_order to authenticated;
grant execute on function public.check_recipe_name_available, public.check_username_available
  to anon, authenticated;
grant execute on all functions in schema app_private to authenticated, anon;
