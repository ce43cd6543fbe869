# Camera answers: PTP containers through the transport, headers, strings and
# the display of read-back values.
zarid_fuzz(fuzz_ptp_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PtpContainerFuzz.cpp
  LIBS zarid_camera
  SECONDS 10)
target_compile_definitions(fuzz_ptp_container PRIVATE
  ZARID_CATALOGUE_DIR="${CMAKE_SOURCE_DIR}/resources/catalogues")
