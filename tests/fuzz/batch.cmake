# The batch apply's progress log, over hand-made logs.
zarid_fuzz(fuzz_batch_progress_log
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchProgressLogFuzz.cpp
  LIBS zarid_apply
  SECONDS 10
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/batch-logs)
