# The backend's PostgREST translation over arbitrary request text.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
if(LIBPQ_FOUND)
  zarid_fuzz(fuzz_postgrest_translator
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostgrestTranslatorFuzz.cpp
            ${CMAKE_SOURCE_DIR}/server/src/PostgrestTranslator.cpp
            ${CMAKE_SOURCE_DIR}/server/src/SchemaCatalog.cpp
            ${CMAKE_SOURCE_DIR}/server/src/PgConnection.cpp
    LIBS PkgConfig::LIBPQ nlohmann_json::nlohmann_json
    SECONDS 10)
  target_include_directories(fuzz_postgrest_translator PRIVATE ${CMAKE_SOURCE_DIR}/server/src)
endif()
