# The realtime feed under loads one client makes for everyone: peak memory,
# a reading subscriber's delay and lost changes, a bystander's p99.
if(TARGET zarid_backend_test_support)
  zarid_bench(bench_backend_realtime
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendRealtimeLoadBench.cpp
    LIBS zarid_backend_test_support zarid_backend_server Qt6::Network Qt6::Gui)
  target_include_directories(bench_backend_realtime PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(bench_backend_realtime zarid-backend)
endif()
