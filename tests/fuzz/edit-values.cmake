zarid_fuzz(fuzz_edit_values
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditValuesFuzz.cpp
  LIBS zarid_editor
  SECONDS 15
  CORPUS ${CMAKE_SOURCE_DIR}/tests/fixtures/edit-values)
