# Build time: lld links much faster than the default linker, and the Qt targets share a
# precompiled header of the Qt, QCoro and standard headers nearly every file of theirs
# includes.
option(KB_USE_LLD "Link with lld when the compiler can use it" ON)
if(KB_USE_LLD AND NOT CMAKE_CROSSCOMPILING)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KB_HAVE_LLD)
  if(KB_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

option(KB_PRECOMPILED_HEADERS "Share a precompiled header across the Qt targets" ON)

# kb_reuse_pch(<host> <target>...): the targets compile with the host's precompiled header.
function(kb_reuse_pch host)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${host})
    # GCC 12 loses the system-header status of what comes from a precompiled header,
    # so its false bounds findings inside std::string's inlined copies would show.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                               -Wno-stringop-overread -Wno-restrict)
    endif()
  endforeach()
endfunction()

# kb_qt_pch(<target>...): the Qt targets compile with the shared header. The first call
# makes the target that builds it, with the Qt libraries every user links, so that its
# settings match theirs.
function(kb_qt_pch)
  if(NOT KB_PRECOMPILED_HEADERS OR KB_PORTABLE_ONLY)
    return()
  endif()
  if(NOT TARGET kb_qt_pch_host)
    add_library(kb_qt_pch_host STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    target_link_libraries(kb_qt_pch_host PRIVATE Qt6::Widgets QCoro6::Core)
    set_target_properties(kb_qt_pch_host PROPERTIES AUTOMOC OFF)
    target_precompile_headers(kb_qt_pch_host PRIVATE
      <QObject> <QString> <QByteArray> <QWidget> <QImage> <QPainter> <QTimer> <QPointer>
      <QCoroTask> <algorithm> <chrono> <functional> <map> <memory> <optional> <string>
      <string_view> <variant> <vector>)
  endif()
  kb_reuse_pch(kb_qt_pch_host ${ARGN})
endfunction()

# kb_gtest_pch(<target>...): the tests without Qt share a precompiled header of
# GoogleTest, GoogleMock and the standard headers they use; parsing those is most of such
# a test's compile time, on every tree (plain, sanitizer, mingw).
function(kb_gtest_pch)
  if(NOT KB_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET kb_gtest_pch_host)
    add_library(kb_gtest_pch_host STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
    target_link_libraries(kb_gtest_pch_host PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(kb_gtest_pch_host PROPERTIES AUTOMOC OFF)
    target_precompile_headers(kb_gtest_pch_host PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <algorithm> <chrono> <cstdint> <functional> <map>
      <memory> <optional> <string> <string_view> <vector>)
  endif()
  kb_reuse_pch(kb_gtest_pch_host ${ARGN})
endfunction()

# A unity build (CMAKE_UNITY_BUILD, as the test script's trees use) compiles a target's
# files a few at a time as one: names local to a file must then differ across the files
# of its target. GCC takes each included file for a header and warns of the file-local
# types its classes use; in one file of its own each such class is as local as its types.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
