zarid_fuzz(fuzz_json_codec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonCodecFuzz.cpp
  LIBS zarid_core
  SECONDS 5)
