# One precompiled header for every library and one for every test executable. Each target
# compiling its own copy cost ~200 MB of disk and a dozen seconds per target, and flooded the
# compiler cache. The flags are the same project-wide, so GCC accepts the shared copy.
function(quvara_use_pch target)
  if(NOT TARGET quvara_pch)
    add_library(quvara_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(quvara_pch PRIVATE Qt6::Core)
    target_precompile_headers(quvara_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM quvara_pch)
endfunction()

# Qt Test defines each target's own folders for QFINDTESTDATA, which we do not use; the
# differing values would make GCC refuse the shared header.
function(quvara_use_test_pch target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  target_precompile_headers(${target} REUSE_FROM quvara_test_support)
endfunction()

# quvara_add_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [NO_UNITY])
#   One static library per source folder. Headers are included as "<folder>/<File>.h"
#   from the source root, so a reader sees where every class lives.
function(quvara_add_library name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  quvara_use_pch(${name})
  set_property(GLOBAL APPEND PROPERTY QUVARA_LIBRARIES ${name})
  if(QUVARA_UNITY AND NOT ARG_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# quvara_add_test(<name> SOURCES ... LIBS ...)
#   One GoogleTest executable per source folder, discovered by CTest when the tests run.
function(quvara_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quvara_test_support ${ARG_LIBS})
  quvara_use_test_pch(${name})
  # One CTest test per GoogleTest suite, found when the tests run (see the script).
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(EXE \"$<TARGET_FILE:${name}>\")
set(LIST \"$<TARGET_FILE:${name}>.suites\")
set(SUITE_TIMEOUT_PER_CASE 300)
set(COSTS \"${PROJECT_SOURCE_DIR}/tests/ctest-costs.txt\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QuvaraSuiteDiscovery.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# quvara_add_benchmark(<name> SOURCES ... LIBS ...)
function(quvara_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quvara_bench_support ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUVARA_BENCHMARKS ${name})
endfunction()

# quvara_add_folders(<folder or glob> ...): add_subdirectory for each folder that has a
# CMakeLists.txt, in the order given.
function(quvara_add_folders)
  foreach(pattern ${ARGN})
    file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(SORT dirs)
    foreach(dir ${dirs})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
      endif()
    endforeach()
  endforeach()
endfunction()

# quvara_folder_library(<name> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [NO_UNITY])
#   A library of every .cpp/.h in the calling folder (not in sub-folders).
function(quvara_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources MATCHES "\\.cpp")
    return()  # a folder with no code yet builds nothing
  endif()
  quvara_add_library(${name} SOURCES ${sources} ${ARGN})
endfunction()

# quvara_add_mutation_run(<name> <test executable> <gtest filter> <timeout in s>)
#   A seeded mutation run of an executable's disabled tests, as a CTest entry of its own
#   labelled "fuzz", so it can be chosen or left out (QUVARA_FUZZ_MUTANTS sets the count).
function(quvara_add_mutation_run name target filter timeout)
  if(NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${name} COMMAND ${target} --gtest_also_run_disabled_tests --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${timeout})
endfunction()

# quvara_folder_tests(<name> LIBS ...)
#   One test executable of every .cpp in the calling tests folder.
function(quvara_folder_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources MATCHES "\\.cpp")
    return()
  endif()
  quvara_add_test(${name} SOURCES ${sources} ${ARGN})
endfunction()

# quvara_render_fixtures(<test target> <resource prefix>)
#   Compiles the artwork under the tests folder's fixtures/ into the test executable below
#   the prefix, and registers the render tests (names containing "Render") again at
#   device-pixel ratio 2.
function(quvara_render_fixtures target prefix)
  if(NOT TARGET ${target})
    return()
  endif()
  file(GLOB_RECURSE fixtures CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/*)
  qt_add_resources(${target} ${target}_fixtures PREFIX "${prefix}" BASE fixtures FILES ${fixtures})
  add_test(NAME ${target}_dpr2 COMMAND ${target} --gtest_filter=*Render*)
  set_tests_properties(${target}_dpr2 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")
endfunction()

# The OpenGL test entries under Xvfb: a run whose leak checker crashed before checking is run
# again (see the script).
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  set(QUVARA_XVFB_TEST_RUN ${PROJECT_SOURCE_DIR}/tests/support/leak-check-rerun ${XVFB_RUN})
endif()
