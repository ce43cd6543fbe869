# The thumbnail decoders' JPEG paths, over the real camera samples.
zarid_fuzz(fuzz_thumbnail_decoding
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThumbnailDecodingFuzz.cpp
  LIBS zarid_library
  SECONDS 15
  CORPUS ${ZARID_SAMPLES_DIR}/fujifilm ${ZARID_SAMPLES_DIR}/other)
