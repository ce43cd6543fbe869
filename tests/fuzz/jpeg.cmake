zarid_fuzz(fuzz_jpeg_segments
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JpegSegmentsFuzz.cpp
  LIBS zarid_metadata
  SECONDS 20
  CORPUS ${ZARID_SAMPLES_DIR}/fujifilm ${ZARID_SAMPLES_DIR}/other)
