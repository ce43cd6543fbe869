zarid_fuzz(fuzz_photo_decoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PhotoDecoderFuzz.cpp
  LIBS zarid_editor
  SECONDS 15
  CORPUS ${ZARID_SAMPLES_DIR}/fujifilm ${ZARID_SAMPLES_DIR}/other)
