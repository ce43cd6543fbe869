-- Community recipes for a new local database: four seed authors and their
-- published recipes across film simulations and both brands. Written for
-- Zarid; ids are derived from the names so reloading changes nothing.
-- The seed authors have no password and cannot sign in.

insert into auth.users (id, email, raw_user_meta_data, email_confirmed_at) values
  ('5eed0000-0000-4000-8000-000000000001', 'mira.seed@zarid.invalid', '{"display_name":"Mira Okafor"}', now()),
  ('5eed0000-0000-4000-8000-000000000002', 'tomas.seed@zarid.invalid', '{"display_name":"Tomás Lindqvist"}', now()),
  ('5eed0000-0000-4000-8000-000000000003', 'aiko.seed@zarid.invalid', '{"display_name":"Aiko Brandt"}', now()),
  ('5eed0000-0000-4000-8000-000000000004', 'sol.seed@zarid.invalid', '{"display_name":"Sol Ferreira"}', now())
on conflict (id) do nothing;

update public.profiles set username = v.username, bio = v.bio, cameras = v.cameras, social_links = v.links
from (values
  ('5eed0000-0000-4000-8000-000000000001'::uuid, 'mira', 'Street and harbour light.', '{fujifilm-x100v,fujifilm-x-t5}'::text[], '{"urls":["https://example.org/mira"]}'::jsonb),
  ('5eed0000-0000-4000-8000-000000000002'::uuid, 'tomas', 'Winter forests, mostly monochrome.', '{fujifilm-x-pro3}'::text[], null),
  ('5eed0000-0000-4000-8000-000000000003'::uuid, 'aiko', 'Snapshots with a GR in the pocket.', '{ricoh-gr-iiix,ricoh-gr-iii}'::text[], null),
  ('5eed0000-0000-4000-8000-000000000004'::uuid, 'sol', 'Warm colour for everyday scenes.', '{fujifilm-x-s20}'::text[], '{"urls":["https://example.org/sol","https://example.org/sol/photos"]}'::jsonb)
) as v(id, username, bio, cameras, links)
where profiles.id = v.id;

-- Fujifilm recipes: author, name, description, film simulation, grain effect,
-- grain size, colour chrome, colour chrome FX blue, white balance, red and
-- blue shift, dynamic range, highlight, shadow, colour, sharpness, noise
-- reduction, clarity, level, favourites.
with f(author, name, description, film, grain, grain_size, chrome, chrome_blue, wb, red, blue, dr,
       highlight, shadow, color, sharpness, nr, clarity, level, favs) as (values
  (1, 'Harbour Morning', 'Soft cyan shadows for early light by the water.', 'Classic Chrome', 'Weak', 'Small', 'Strong', 'Weak', 'Daylight', 2, -4, 'DR200', -1.0, -1.0, 2, -2, -4, 0, 4, 41),
  (1, 'Tram Lines', 'Contrasty city look with muted greens.', 'Classic Neg.', 'Strong', 'Small', 'Weak', 'Off', 'Auto', 1, -3, 'DR400', 0.0, 1.0, 1, -1, -4, -2, 4, 37),
  (1, 'Salt Air', 'Bright, airy beach tones.', 'Astia', 'Off', null, 'Off', 'Weak', 'Auto', 3, -2, 'DR-Auto', -2.0, -1.5, 1, 0, -3, 0, 1, 22),
  (1, 'Night Market', 'Warm tungsten glow, deep blacks.', 'Eterna', 'Weak', 'Large', 'Strong', 'Strong', 'Tungsten', 4, -6, 'DR400', 1.0, 2.0, 3, 0, -4, -1, 4, 29),
  (1, 'Paper Lantern', 'Warm negative look for evenings.', 'Nostalgic Neg.', 'Weak', 'Small', 'Weak', 'Off', 'Auto', 2, -2, 'DR200', -0.5, 0.5, 2, -1, -3, 0, 5, 33),
  (1, 'Quiet Office', 'Neutral tones for interiors.', 'Pro Neg. Std', 'Off', null, 'Off', 'Off', 'Auto', 0, 0, 'DR100', 0.0, 0.0, 0, 0, -2, 0, 1, 8),
  (2, 'Birch Silence', 'Monochrome with a red filter for winter skies.', 'Acros+R', 'Strong', 'Large', 'Off', 'Off', 'Auto', 0, 0, 'DR200', 1.0, 2.0, null, 1, -4, 2, 2, 45),
  (2, 'Frost', 'Low-contrast monochrome, fine grain.', 'Acros', 'Weak', 'Small', 'Off', 'Off', 'Auto', 0, 0, 'DR400', -2.0, -2.0, null, -1, -4, 0, 2, 31),
  (2, 'Iron Bridge', 'Hard monochrome for architecture.', 'Acros+Ye', 'Strong', 'Small', 'Off', 'Off', 'Daylight', 0, 0, 'DR100', 2.0, 3.0, null, 2, -2, 3, 2, 19),
  (2, 'Pine Shade', 'Green-filtered monochrome for forests.', 'Acros+G', 'Weak', 'Large', 'Off', 'Off', 'Shade', 0, 0, 'DR200', 0.0, 1.0, null, 0, -3, 1, 2, 14),
  (2, 'Old Letters', 'Sepia-toned keepsake look.', 'Sepia', 'Strong', 'Large', 'Off', 'Off', 'Auto', 0, 0, 'DR200', 0.0, 0.0, null, -2, -4, -1, 1, 6),
  (2, 'Plain Grey', 'Classic monochrome without filter.', 'Monochrome', 'Off', null, 'Off', 'Off', 'Auto', 0, 0, 'DR100', 0.0, 0.0, null, 0, 0, 0, 1, 9),
  (2, 'Fog Bank', 'Flat, cinematic cool tones.', 'Eterna Bleach Bypass', 'Weak', 'Small', 'Off', 'Weak', 'Cloudy', -1, 2, 'DR400', -1.5, -1.0, -2, -1, -4, -3, 4, 17),
  (4, 'Golden Hour', 'Warm and saturated late-afternoon colour.', 'Velvia', 'Off', null, 'Strong', 'Weak', 'Daylight', 3, -5, 'DR200', -1.0, 0.0, 3, 0, -2, 0, 3, 52),
  (4, 'Kitchen Table', 'Everyday colour with gentle contrast.', 'Provia', 'Weak', 'Small', 'Weak', 'Off', 'Auto', 1, -1, 'DR-Auto', 0.0, 0.0, 1, 0, -2, 0, 1, 26),
  (4, 'Summer Fair', 'Punchy colours for bright days.', 'Velvia', 'Weak', 'Small', 'Weak', 'Weak', 'Auto', 2, -3, 'DR100', 1.0, 1.0, 4, 1, -1, 1, 3, 21),
  (4, 'Terracotta', 'Warm earth tones with soft skin.', 'Reala ACE', 'Weak', 'Small', 'Weak', 'Off', 'Auto', 2, -2, 'DR200', -0.5, 0.0, 1, -1, -3, 0, 5, 39),
  (4, 'Portrait Window', 'Soft portrait light.', 'Pro Neg. Hi', 'Off', null, 'Weak', 'Off', 'Auto', 1, -1, 'DR200', -1.0, -0.5, 0, -1, -2, -1, 1, 12),
  (4, 'Market Stalls', 'Rich reds and yellows.', 'Classic Neg.', 'Weak', 'Large', 'Strong', 'Weak', 'Daylight', 3, -4, 'DR400', 0.5, 1.0, 2, 0, -4, 0, 4, 28),
  (4, 'Rainy Bus Stop', 'Cool, moody colour for wet streets.', 'Classic Chrome', 'Strong', 'Large', 'Strong', 'Strong', 'Fluorescent 1', -2, 3, 'DR400', 0.0, 2.0, -1, -1, -4, -2, 4, 18),
  (3, 'Dust and Chrome', 'Faded travel colour.', 'Classic Chrome', 'Weak', 'Small', 'Weak', 'Off', 'Auto', 1, -2, 'DR200', -1.0, 0.5, -1, -2, -4, -1, 4, 15),
  (3, 'Lake Cabin', 'Gentle greens and warm wood.', 'Eterna', 'Off', null, 'Weak', 'Off', 'Shade', 2, -3, 'DR200', -1.5, -0.5, 1, -1, -3, 0, 3, 11),
  (1, 'Neon Drizzle', 'Saturated night colour with cyan shift.', 'Nostalgic Neg.', 'Strong', 'Small', 'Strong', 'Strong', 'Auto', -3, 4, 'DR400', 2.0, 1.5, 2, 0, -4, 0, 5, 24),
  (2, 'Chalk Cliffs', 'Bright, low-contrast monochrome.', 'Acros', 'Off', null, 'Off', 'Off', 'Auto', 0, 0, 'DR-Auto', -2.0, -1.0, null, -1, -2, -2, 2, 7)
), ins as (
  insert into public.recipes (id, name, slug, description, camera_brand, visibility, user_id, min_compat_level, favorite_count)
  select md5('zarid-seed-recipe:' || name)::uuid, name, app_private.slug_of(name), description, 'fujifilm', 'published',
         ('5eed0000-0000-4000-8000-00000000000' || author)::uuid, level, favs
    from f
  on conflict (id) do nothing
  returning id
)
insert into public.fujifilm_settings (recipe_id, film_simulation, grain_effect, grain_size, color_chrome_effect,
  color_chrome_fx_blue, white_balance, wb_shift_red, wb_shift_blue, dynamic_range, highlight, shadow, color,
  sharpness, noise_reduction, clarity)
select md5('zarid-seed-recipe:' || name)::uuid, film, grain, grain_size, chrome, chrome_blue, wb, red, blue, dr,
       highlight, shadow, color, sharpness, nr, clarity
  from f
on conflict (recipe_id) do nothing;

-- Ricoh recipes: author, name, description, image control, saturation, hue,
-- contrast, highlight and shadow contrast, sharpness, shading, clarity, key,
-- white balance, kelvin, A-B and G-M compensation, toning, grain, highlight
-- correction, shadow correction, level, favourites.
with r(author, name, description, control, saturation, hue, contrast, c_high, c_shadow, sharpness, shading,
       clarity, key, wb, kelvin, ab, gm, toning, grain, hl, sh, level, favs) as (values
  (3, 'Pocket Slide', 'Positive film colour for daylight walks.', 'Positive Film', 1, 0, 1, 0, 1, 0, -1, 1, 0, 'Auto', null, 2, 0, null, null, 'Auto', 'Low', 1, 34),
  (3, 'Backstreet Grain', 'Gritty high-contrast monochrome.', 'Hi-Contrast B&W', null, null, 3, 1, 2, 1, -2, 2, -1, 'Auto', null, 0, 0, null, 'Strong', 'Off', 'Off', 1, 30),
  (3, 'Film Negative', 'Muted negative colours.', 'Negative Film', -1, 0, -1, -1, 0, 0, -1, 0, 1, 'Daylight', null, 1, -1, null, 'Weak', 'Auto', 'Auto', 1, 23),
  (3, 'Soft Mono Morning', 'Gentle monochrome with light toning.', 'Soft Monotone', null, null, -1, -1, -1, -1, 0, -1, 1, 'Auto', null, 0, 0, '2', null, 'On', 'Off', 1, 16),
  (3, 'Bleached Alley', 'Desaturated bleach-bypass look.', 'Bleach Bypass', -2, 0, 2, 1, 1, 0, -1, 1, 0, 'Auto', null, 0, 1, null, 'Weak', 'Auto', 'Low', 1, 20),
  (4, 'Retro Postcard', 'Warm faded retro tones.', 'Retro', 0, 1, 0, -1, 0, 0, -2, 0, 1, 'Kelvin', 5200, 3, 1, null, null, 'Auto', 'Off', 1, 13),
  (1, 'Vivid Harbour', 'Bright saturated colour for the GR.', 'Vivid', 2, 0, 1, 0, 0, 1, 0, 1, 0, 'Auto', null, 0, 0, null, null, 'Auto', 'Off', 1, 10),
  (2, 'Hard Mono Ridge', 'Strong monochrome for landscapes.', 'Hard Monotone', null, null, 2, 1, 2, 1, -1, 2, -1, 'Auto', null, 0, 0, '0', 'Weak', 'Off', 'Off', 1, 12),
  (3, 'Cross Town', 'Cross-processed colour shift.', 'Cross Processing', 1, -1, 1, 0, 1, 0, -1, 0, 0, 'Auto', null, -2, 2, null, null, 'Auto', 'Off', 1, 9),
  (1, 'Plain Standard', 'A neutral everyday starting point.', 'Standard', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Auto', null, 0, 0, null, null, 'Auto', 'Off', 1, 5)
), ins as (
  insert into public.recipes (id, name, slug, description, camera_brand, visibility, user_id, min_compat_level, favorite_count)
  select md5('zarid-seed-recipe:' || name)::uuid, name, app_private.slug_of(name), description, 'ricoh', 'published',
         ('5eed0000-0000-4000-8000-00000000000' || author)::uuid, level, favs
    from r
  on conflict (id) do nothing
  returning id
)
insert into public.ricoh_settings (recipe_id, image_control, saturation, hue, contrast, contrast_highlight,
  contrast_shadow, sharpness, shading, clarity, key, white_balance, white_balance_kelvin, wb_compensation_ab,
  wb_compensation_gm, toning, grain_effect, highlight_correction, shadow_correction)
select md5('zarid-seed-recipe:' || name)::uuid, control, saturation, hue, contrast, c_high, c_shadow, sharpness,
       shading, clarity, key, wb, kelvin, ab, gm, toning, grain, hl, sh
  from r
on conflict (recipe_id) do nothing;
