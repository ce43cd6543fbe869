# Precompiled headers for every library and program of the build.
#
# Most of a cold build's CPU time is the parsing of the same system headers
# in every translation unit (the standard library, nlohmann-json, Qt Core to
# Quick, GoogleTest). zarid_precompile_all(), called once at the end of the
# top level, gives each target a precompiled header made of the headers that
# its link closure can reach. Targets whose compile flags match share one
# header (REUSE_FROM): they are grouped by kind (library or program), by the
# Qt modules they reach and by whether they link GoogleTest. See docs/build.md.
#
# GCC only: clang refuses a shared header when any -D differs, so the clang
# tree (fuzz) gives each library with several sources a header of its own.

# The headers, by what a target reaches. Only public Qt headers: QtTest's
# depend on per-target macros (QT_TESTCASE_BUILDDIR) and stay out.
set(ZARID_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <random>
  <set> <span> <string> <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant>
  <vector> <nlohmann/json.hpp>)
set(ZARID_PCH_QT_CORE <QObject> <QString> <QStringList> <QByteArray> <QUrl> <QPointer> <QVariant>
  <QVariantList> <QVariantMap> <QCoreApplication> <QThread> <QThreadPool> <QFuture> <QFutureWatcher>
  <QPromise> <QTimer> <QElapsedTimer> <QDir> <QFile> <QSettings> <QBuffer> <QTemporaryDir>
  <QAbstractListModel>)
set(ZARID_PCH_QT_GUI <QImage> <QColor> <QPainter> <QGuiApplication>)
set(ZARID_PCH_QT_QML <QtQml/qqmlregistration.h> <QQmlEngine> <QQmlComponent>)
set(ZARID_PCH_QT_QUICK <QQuickItem> <QQuickWindow>)
set(ZARID_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# Collects into OUT the names of every library TARGET links, transitively.
function(_zarid_link_closure TARGET OUT)
  set(seen)
  set(queue ${TARGET})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(libs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(l IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l MATCHES "^\\$<" OR l MATCHES "^-")
        continue()
      endif()
      if(TARGET ${l})
        get_target_property(aliased ${l} ALIASED_TARGET)
        if(aliased)
          set(l ${aliased})
        endif()
      endif()
      list(APPEND queue ${l})
    endforeach()
  endwhile()
  set(${OUT} ${seen} PARENT_SCOPE)
endfunction()

# Every buildsystem target below DIR.
function(_zarid_all_targets DIR OUT)
  get_property(targets DIRECTORY ${DIR} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${DIR} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    _zarid_all_targets(${d} more)
    list(APPEND targets ${more})
  endforeach()
  set(${OUT} ${targets} PARENT_SCOPE)
endfunction()

function(zarid_precompile_all)
  if(NOT ZARID_PCH)
    return()
  endif()
  _zarid_all_targets(${CMAKE_SOURCE_DIR} targets)
  set(ZARID_PCH_DONOR_SOURCE ${CMAKE_BINARY_DIR}/zarid_pch_donor.cpp)
  file(CONFIGURE OUTPUT ${ZARID_PCH_DONOR_SOURCE} CONTENT "int main() { return 0; }\n")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources n)
    if(n EQUAL 0)
      continue()
    endif()
    _zarid_link_closure(${t} closure)
    set(headers ${ZARID_PCH_STD})
    set(key ${type})
    set(donor_libs nlohmann_json::nlohmann_json)
    foreach(m Core Gui Qml Quick)
      if(Qt6::${m} IN_LIST closure)
        string(TOUPPER ${m} M)
        list(APPEND headers ${ZARID_PCH_QT_${M}})
        list(APPEND donor_libs Qt6::${m})
        string(APPEND key "_${m}")
      endif()
    endforeach()
    if(GTest::gtest IN_LIST closure OR GTest::GTest IN_LIST closure)
      list(APPEND headers ${ZARID_PCH_GTEST})
      list(APPEND donor_libs GTest::gtest GTest::gmock)
      string(APPEND key "_gtest")
    endif()
    # Fuzzers and sanitised libraries carry their own flags; so does every
    # target in a clang tree (see above).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # The header of a group is made by a target of its own that links only
      # the outside libraries: a member as donor could depend on another.
      string(TOLOWER "zarid_pch_${key}" donor)
      if(NOT TARGET ${donor})
        if(type STREQUAL "EXECUTABLE")
          add_executable(${donor} EXCLUDE_FROM_ALL ${ZARID_PCH_DONOR_SOURCE})
        else()
          add_library(${donor} STATIC EXCLUDE_FROM_ALL ${ZARID_PCH_DONOR_SOURCE})
        endif()
        target_compile_options(${donor} PRIVATE ${ZARID_WARNINGS} -Winvalid-pch -Wno-error=invalid-pch)
        target_link_libraries(${donor} PRIVATE ${donor_libs})
        target_precompile_headers(${donor} PRIVATE ${headers})
      endif()
      target_precompile_headers(${t} REUSE_FROM ${donor})
      # A shared header that does not fit is said, not silently reparsed.
      target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch -Wno-error=invalid-pch>)
    elseif(n GREATER 2)
      target_precompile_headers(${t} PRIVATE ${headers})
    endif()
  endforeach()
endfunction()
