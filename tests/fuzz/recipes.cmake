# The recipe store's three cache files (catalogue, own recipes, favourite
# ids): strict decoding and the write-back of what was read.
zarid_fuzz(fuzz_recipe_store_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecipeStoreFilesFuzz.cpp
  LIBS zarid_recipes
  SECONDS 10
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/recipe-store)
