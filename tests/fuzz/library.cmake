# Folder sidecar decoding and JPEG header reading, over hand-made sidecars and
# the real camera samples.
zarid_fuzz(fuzz_library_sidecar
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibrarySidecarFuzz.cpp
  LIBS zarid_library
  SECONDS 15
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/sidecars ${ZARID_SAMPLES_DIR}/fujifilm)
