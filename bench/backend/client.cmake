# The client side: decoding recipe rows, encoding recipe photos for upload.
if(TARGET zarid_backend)
  zarid_bench(bench_backend_client SOURCES ${CMAKE_CURRENT_LIST_DIR}/BackendClientBench.cpp LIBS zarid_backend)
endif()
