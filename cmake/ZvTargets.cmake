# One library target per layer, its tests in a test/ folder beside the code.
#
# zv_library(<name> DIRS <dir>... [DEPS <target>...] [INCLUDE <dir>])
#   Sources: every *.cpp directly in the DIRS (test/ excluded). A layer without
#   sources becomes an INTERFACE library. Tests: every *.cpp in <dir>/test,
#   linked into one GoogleTest executable <name>_tests.

set(ZV_WARNINGS -Wall -Wextra -Werror)
# g++ 12 at -O3 reports overlapping memcpy inside std::string concatenation
# (a false positive in the library headers); it would fail Release builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZV_WARNINGS -Wno-restrict)
endif()

function(zv_library name)
  cmake_parse_arguments(A "" "INCLUDE" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  if(NOT A_INCLUDE)
    set(A_INCLUDE ${PROJECT_SOURCE_DIR}/lib)
  endif()
  set(srcs)
  set(tests)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/test/*.cpp)
    list(APPEND srcs ${s})
    list(APPEND tests ${t})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
    target_compile_options(${name} PRIVATE ${ZV_WARNINGS})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_INCLUDE})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  if(ZV_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_compile_options(${name}_tests PRIVATE ${ZV_WARNINGS})
    target_compile_definitions(${name}_tests PRIVATE
      ZV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS}
      GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # Suites named *Concurrency carry the label "thread" (instead of the library's):
    # scripts/test tsan runs them.
    # Soaks hold a steady rate for half a minute across processes: they run
    # alone, so that a parallel run's other processes cannot starve them.
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Concurrency*:*Soak*"
      PROPERTIES LABELS "${name}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "*Soak*-*Concurrency*"
      PROPERTIES LABELS "${name}" RUN_SERIAL TRUE)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "*Concurrency*"
      PROPERTIES LABELS thread)
  endif()
endfunction()
