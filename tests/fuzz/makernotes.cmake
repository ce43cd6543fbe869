# Maker-note parsers: a Fujifilm and a Ricoh target over the real samples.
foreach(maker fujifilm ricoh)
  zarid_fuzz(fuzz_makernote_${maker}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MakerNoteFuzz.cpp
    LIBS zarid_metadata
    SECONDS 10
    CORPUS ${ZARID_SAMPLES_DIR}/fujifilm ${ZARID_SAMPLES_DIR}/ricoh-pentax)
  target_include_directories(fuzz_makernote_${maker} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(fuzz_makernote_${maker} PRIVATE
    ZARID_CATALOGUE_DIR="${CMAKE_SOURCE_DIR}/resources/catalogues")
endforeach()
target_compile_definitions(fuzz_makernote_ricoh PRIVATE ZARID_FUZZ_RICOH)
