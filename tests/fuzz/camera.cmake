# Camera answers: PTP containers through the transport, headers, strings and
# the display of read-back values.
zarid_fuzz(fuzz_ptp_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PtpContainerFuzz.cpp
  LIBS zarid_camera
  SECONDS 10)
target_compile_definitions(fuzz_ptp_container PRIVATE
  ZARID_CATALOGUE_DIR="${CMAKE_SOURCE_DIR}/resources/catalogues")

# Another user's recipe texts as the upload checks them against a body: what
# is not refused is on the body's steps.
zarid_fuzz(fuzz_recipe_values
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecipeValuesFuzz.cpp
  LIBS zarid_camera
  SECONDS 10
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/recipe-values)
target_compile_definitions(fuzz_recipe_values PRIVATE
  ZARID_CATALOGUE_DIR="${CMAKE_SOURCE_DIR}/resources/catalogues")
