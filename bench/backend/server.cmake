# Requests per second and latency of zarid-backend over loopback, against
# the throw-away PostgreSQL cluster of the test-support library. The server
# targets are defined later by the top level (server/); names resolve at
# generation.
if(TARGET zarid_backend_test_support)
  zarid_bench(bench_backend
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendBench.cpp
    LIBS zarid_backend_test_support zarid_backend_server Qt6::Network)
  target_include_directories(bench_backend PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(bench_backend zarid-backend)
  # The heaviest hostile loads at once: peak memory, /health p99, sign-in time.
  zarid_bench(bench_backend_load
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendLoadBench.cpp
    LIBS zarid_backend_test_support zarid_backend_server Qt6::Network Qt6::Gui)
  target_include_directories(bench_backend_load PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(bench_backend_load zarid-backend)
endif()
