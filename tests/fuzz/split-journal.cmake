# Split journals, from the hand-made ones of the fixtures.
zarid_fuzz(fuzz_split_journal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SplitJournalFuzz.cpp
  LIBS zarid_library_maintenance
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/split-journals)
