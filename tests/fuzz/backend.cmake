# The backend's PostgREST translation over arbitrary request text, and its
# reading of requests (head, body framing, multipart uploads).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
if(LIBPQ_FOUND)
  zarid_fuzz(fuzz_postgrest_translator
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostgrestTranslatorFuzz.cpp
            ${CMAKE_SOURCE_DIR}/server/src/PostgrestTranslator.cpp
            ${CMAKE_SOURCE_DIR}/server/src/SchemaCatalog.cpp
            ${CMAKE_SOURCE_DIR}/server/src/ColumnLimits.cpp
            ${CMAKE_SOURCE_DIR}/server/src/PgConnection.cpp
            ${CMAKE_SOURCE_DIR}/server/src/Priority.cpp
    LIBS PkgConfig::LIBPQ nlohmann_json::nlohmann_json
    SECONDS 10)
  target_include_directories(fuzz_postgrest_translator PRIVATE ${CMAKE_SOURCE_DIR}/server/src)
endif()
zarid_fuzz(fuzz_http_request
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpRequestFuzz.cpp
          ${CMAKE_SOURCE_DIR}/server/src/HttpParser.cpp
          ${CMAKE_SOURCE_DIR}/server/src/HttpMessage.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/http-requests
  SECONDS 10)
target_include_directories(fuzz_http_request PRIVATE ${CMAKE_SOURCE_DIR}/server/src)

# The client's decoders of backend rows, the row-to-recipe mapping and the
# realtime frames, over arbitrary answer bodies.
zarid_fuzz(fuzz_backend_rows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendRowsFuzz.cpp
  LIBS zarid_backend_model
  SECONDS 10
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/backend-rows)
