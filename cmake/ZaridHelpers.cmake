# Build helpers shared by every area.

set(ZARID_WARNINGS -Wall -Wextra -Werror)
# GCC 12 reports a false -Wrestrict inside libstdc++'s string concatenation at
# -O2 and above (GCC bug 105329); it says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZARID_WARNINGS -Wno-restrict)
endif()

include(ZaridLayers)

# Adds the folders of src/ in the order of the layer table, one
# add_subdirectory per entry: the base, every domain library, every services
# folder, then every views folder (their QML modules come in the table's
# module order with them) and the app last. Every folder the table places has
# a CMakeLists.txt and no folder's CMakeLists adds a subfolder of its own
# (scripts/check-layers.py checks both). Folders holding Qt code return early
# in the fuzz tree.
function(zarid_add_layer_dirs)
  foreach(folder IN LISTS ZARID_LAYER_BASE ZARID_LAYER_DOMAIN ZARID_LAYER_SERVICES ZARID_LAYER_VIEWS)
    add_subdirectory(${CMAKE_SOURCE_DIR}/src/${folder} ${CMAKE_BINARY_DIR}/src/${folder})
  endforeach()
endfunction()

# Adds every direct subfolder of DIR (tests or bench) that holds a
# CMakeLists.txt, in the order of the areas in the layer table; folders the
# table does not name come after, in name order.
function(zarid_add_area_dirs DIR)
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${DIR} ${CMAKE_SOURCE_DIR}/${DIR}/*)
  list(SORT children)
  # An area's place is that of its first folder in the table.
  set(order)
  foreach(folder IN LISTS ZARID_LAYER_BASE ZARID_LAYER_DOMAIN ZARID_LAYER_SERVICES ZARID_LAYER_VIEWS)
    string(REGEX REPLACE "/.*" "" area ${folder})
    if(NOT area IN_LIST order)
      list(APPEND order ${area})
    endif()
  endforeach()
  set(sorted)
  foreach(a IN LISTS order)
    if(a IN_LIST children)
      list(APPEND sorted ${a})
    endif()
  endforeach()
  foreach(a IN LISTS children)
    if(NOT a IN_LIST sorted)
      list(APPEND sorted ${a})
    endif()
  endforeach()
  foreach(a IN LISTS sorted)
    if(DIR STREQUAL "tests" AND (a STREQUAL "support" OR a STREQUAL "fuzz" OR a STREQUAL "fixtures"))
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${DIR}/${a} AND EXISTS ${CMAKE_SOURCE_DIR}/${DIR}/${a}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${DIR}/${a} ${CMAKE_BINARY_DIR}/${DIR}/${a})
    endif()
  endforeach()
endfunction()

# zarid_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library for one area; its headers are included as "<area>/File.hpp"
# relative to src/.
function(zarid_library NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${NAME} PRIVATE ${ZARID_WARNINGS})
  target_link_libraries(${NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(ZARID_FUZZ)
    target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    # The fuzz tree builds only what its fuzzers link.
    set_target_properties(${NAME} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# zarid_test(NAME SOURCES ... [LIBS ...])
# A GoogleTest executable whose suites are discovered by CTest at test time,
# one CTest test per suite (each case its own test with ZARID_TEST_PER_CASE).
# Tests run headless and find the real camera samples through ZARID_SAMPLES_DIR.
function(zarid_test NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  # A test program's own code is checks and fixtures; -O1 compiles it in
  # little more than half the time of -O3 while the libraries under test keep
  # the build type's optimisation (see docs/build.md, "Build time").
  target_compile_options(${NAME} PRIVATE ${ZARID_WARNINGS} $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} zarid_test_support GTest::gtest GTest::gmock)
  # The environment is given through `cmake -E env`: CMake 3.25's test
  # discovery splits a list-valued ENVIRONMENT property into separate
  # arguments, so only its first variable would reach the test.
  set_target_properties(${NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;ZARID_SAMPLES_DIR=${ZARID_SAMPLES_DIR};ZARID_RESOURCES_DIR=${ZARID_RESOURCES_DIR};ZARID_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ZARID_TEST_PER_CASE)
    gtest_discover_tests(${NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # One CTest test per suite, listed when CTest starts (ZaridSuiteTests.cmake).
  set(emulator "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;ZARID_SAMPLES_DIR=${ZARID_SAMPLES_DIR};ZARID_RESOURCES_DIR=${ZARID_RESOURCES_DIR};ZARID_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_include.cmake)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${NAME}>]==])
  include([==[${CMAKE_SOURCE_DIR}/cmake/ZaridSuiteTests.cmake]==])
  zarid_suite_tests([==[$<TARGET_FILE:${NAME}>]==] [==[${tests_file}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${emulator}]==] 60)
else()
  add_test(${NAME}_NOT_BUILT ${NAME}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zarid_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program.
function(zarid_bench NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${NAME} ${ARG_SOURCES})
  target_compile_options(${NAME} PRIVATE ${ZARID_WARNINGS})
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(${NAME} PRIVATE
    ZARID_SAMPLES_DIR="${ZARID_SAMPLES_DIR}" ZARID_RESOURCES_DIR="${ZARID_RESOURCES_DIR}")
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# zarid_fuzz(NAME SOURCES ... [LIBS ...] [SECONDS n] [CORPUS dir ...])
# A libFuzzer target, registered as a CTest test that runs for a bounded time
# over a seed corpus (folders read at run time; missing ones are skipped).
function(zarid_fuzz NAME)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  add_executable(${NAME} ${ARG_SOURCES})
  target_compile_options(${NAME} PRIVATE ${ZARID_WARNINGS} -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(${NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${NAME} PRIVATE ${ARG_LIBS})
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${NAME})
  add_test(NAME fuzz.${NAME}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh $<TARGET_FILE:${NAME}> ${work} ${ARG_SECONDS} ${ARG_CORPUS})
endfunction()

# zarid_qml_module(TARGET URI <uri> QML_FILES ... SOURCES ... [DEPENDENCIES ...] [RESOURCES ...]
#                  [COMPILED_BINDINGS])
# A static library that is the QML module <uri> (no plugin; QtQuick and the
# DEPENDENCIES imported). Every QML file loads by its own name, as
# qrc:/<uri as a path>/<File>.qml, wherever it sits in the source tree; the
# module's files are written to <binary dir>/<uri as a path>. Link the
# library's dependencies with target_link_libraries afterwards.
# The QML is compiled to byte code. COMPILED_BINDINGS also has its bindings
# compiled to C++, for the modules whose delegates are built by the dozen
# (the gallery's cells, the catalogue's cards, the kit they use): such
# C++ costs a unit of several CPU-seconds per eight files, and qmlcachegen
# writes it in a different order from one run to the next, so the compiler
# cache never holds it (docs/build.md).
function(zarid_qml_module TARGET)
  cmake_parse_arguments(ARG "COMPILED_BINDINGS" "URI" "QML_FILES;SOURCES;DEPENDENCIES;RESOURCES" ${ARGN})
  foreach(f IN LISTS ARG_QML_FILES)
    get_filename_component(name ${f} NAME)
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  qt_add_library(${TARGET} STATIC)
  target_compile_options(${TARGET} PRIVATE ${ZARID_WARNINGS})
  target_include_directories(${TARGET} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  string(REPLACE "." "/" uri_path ${ARG_URI})
  set(resources)
  if(ARG_RESOURCES)
    set(resources RESOURCES ${ARG_RESOURCES})
  endif()
  qt_add_qml_module(${TARGET}
    URI ${ARG_URI}
    VERSION 1.0
    NO_PLUGIN
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${uri_path}
    DEPENDENCIES QtQuick ${ARG_DEPENDENCIES}
    QML_FILES ${ARG_QML_FILES}
    ${resources}
    SOURCES ${ARG_SOURCES})
  if(NOT ARG_COMPILED_BINDINGS)
    set_target_properties(${TARGET} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
  zarid_batch_qmlcache(${TARGET} ${ARG_SOURCES})
endfunction()

# Compiles the C++ that qmlcachegen writes for each QML file of TARGET in
# batches of ZARID_UNITY_BATCH_SIZE. Such a unit's time is the parsing of
# the QML engine's headers (its -O level changes nothing), so a batch costs
# little more than one file; every file's code sits in a namespace of its
# own, so batches cannot clash. The module's own sources (the rest of the
# arguments) are batched among themselves like those of any other library;
# the files Qt generates besides (type registration, resources, loader) stay
# one unit each.
function(zarid_batch_qmlcache TARGET)
  if(NOT ZARID_UNITY_BUILD)
    return()
  endif()
  set(own ${ARGN})
  list(FILTER own INCLUDE REGEX "\\.cpp$")
  get_target_property(sources ${TARGET} SOURCES)
  set(n 0)
  foreach(s IN LISTS sources)
    if(s MATCHES "/\\.rcc/qmlcache/.*_qml\\.cpp$")
      math(EXPR group "${n} / ${ZARID_UNITY_BATCH_SIZE}")
      set_property(SOURCE ${s} PROPERTY UNITY_GROUP qmlcache_${group})
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(m 0)
  foreach(s IN LISTS own)
    math(EXPR group "${m} / ${ZARID_UNITY_BATCH_SIZE}")
    set_property(SOURCE ${s} PROPERTY UNITY_GROUP own_${group})
    math(EXPR m "${m} + 1")
  endforeach()
  if(n GREATER 0 OR m GREATER 0)
    set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

# zarid_unity_build(ON|OFF): whether the targets defined from here on compile
# their sources in unity batches of ZARID_UNITY_BATCH_SIZE.
# GCC's -Wsubobject-linkage takes every source included into a batch for a
# header, and a test class derived from a fixture in an anonymous namespace
# for a header's type; it is off while unity batches are on.
macro(zarid_unity_build on)
  set(CMAKE_UNITY_BUILD ${on})
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZARID_UNITY_BATCH_SIZE})
  if(${on})
    get_directory_property(zarid_compile_options_before COMPILE_OPTIONS)
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  elseif(DEFINED zarid_compile_options_before)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zarid_compile_options_before}")
  endif()
endmacro()

# Takes the sources listed in ZaridUnitySkip.cmake out of every unity batch,
# whichever target compiles them. Called once, after every target exists.
function(zarid_apply_unity_skips)
  if(NOT ZARID_UNITY_BUILD)
    return()
  endif()
  include(ZaridUnitySkip)
  set(skip)
  foreach(f IN LISTS ZARID_UNITY_SKIP)
    list(APPEND skip ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(sources ${t} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(source_dir ${t} SOURCE_DIR)
      foreach(s IN LISTS sources)
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE abs)
        if(abs IN_LIST skip)
          set_property(SOURCE ${abs} TARGET_DIRECTORY ${t} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
