-- Row-level security. Every request runs as role anon or authenticated with
-- the caller's claims, so auth.uid() is the caller.

alter table public.profiles enable row level security;
alter table public.recipes enable row level security;
alter table public.fujifilm_settings enable row level security;
alter table public.ricoh_settings enable row level security;
alter table public.favorites enable row level security;
alter table public.recipe_photos enable row level security;

drop policy if exists profiles_read on public.profiles;
create policy profiles_read on public.profiles for select using (true);
drop policy if exists profiles_insert_own on public.profiles;
create policy profiles_insert_own on public.profiles for insert to authenticated with check (id = auth.uid());
drop policy if exists profiles_update_own on public.profiles;
create policy profiles_update_own on public.profiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

-- Published recipes are public; every other recipe only its owner's.
drop policy if exists recipes_read on public.recipes;
create policy recipes_read on public.recipes for select
  using (visibility = 'published' or user_id = auth.uid());
drop policy if exists recipes_insert_own on public.recipes;
create policy recipes_insert_own on public.recipes for insert to authenticated with check (user_id = auth.uid());
drop policy if exists recipes_update_own on public.recipes;
create policy recipes_update_own on public.recipes for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
drop policy if exists recipes_delete_own on public.recipes;
create policy recipes_delete_own on public.recipes for delete to authenticated using (user_id = auth.uid());

-- Settings and photo rows follow their recipe: the sub-select runs under the
-- recipes policy, so a row is readable exactly when its recipe is.
drop policy if exists fujifilm_settings_read on public.fujifilm_settings;
create policy fujifilm_settings_read on public.fujifilm_settings for select
  using (exists (select 1 from public.recipes r where r.id = recipe_id));
drop policy if exists fujifilm_settings_write_own on public.fujifilm_settings;
create policy fujifilm_settings_write_own on public.fujifilm_settings for all to authenticated
  using (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()))
  with check (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()));

drop policy if exists ricoh_settings_read on public.ricoh_settings;
create policy ricoh_settings_read on public.ricoh_settings for select
  using (exists (select 1 from public.recipes r where r.id = recipe_id));
drop policy if exists ricoh_settings_write_own on public.ricoh_settings;
create policy ricoh_settings_write_own on public.ricoh_settings for all to authenticated
  using (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()))
  with check (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()));

drop policy if exists recipe_photos_read on public.recipe_photos;
create policy recipe_photos_read on public.recipe_photos for select
  using (exists (select 1 from public.recipes r where r.id = recipe_id));
drop policy if exists recipe_photos_write_own on public.recipe_photos;
create policy recipe_photos_write_own on public.recipe_photos for all to authenticated
  using (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()))
  with check (exists (select 1 from public.recipes r where r.id = recipe_id and r.user_id = auth.uid()));

-- Favourites are private to their owner. The recipe must be readable, also
-- when an update (the upsert of a favourite) points a row at another recipe.
drop policy if exists favorites_read_own on public.favorites;
create policy favorites_read_own on public.favorites for select to authenticated using (user_id = auth.uid());
drop policy if exists favorites_insert_own on public.favorites;
create policy favorites_insert_own on public.favorites for insert to authenticated
  with check (user_id = auth.uid() and exists (select 1 from public.recipes r where r.id = recipe_id));
drop policy if exists favorites_update_own on public.favorites;
create policy favorites_update_own on public.favorites for update to authenticated
  using (user_id = auth.uid())
  with check (user_id = auth.uid() and exists (select 1 from public.recipes r where r.id = recipe_id));
drop policy if exists favorites_delete_own on public.favorites;
create policy favorites_delete_own on public.favorites for delete to authenticated using (user_id = auth.uid());
