# rf_apply_sanitizer(<target>): compiles and links the target with RF_SANITIZE, when set.
function(rf_apply_sanitizer target)
  if(RF_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${RF_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=${RF_SANITIZE})
  endif()
endfunction()

# The standard headers most library sources include, parsed once: they were a third to a half
# of a typical source's compile time. GCC only. The header carries the options it was built with
# into the functions it declares: a source with floating-point or optimisation options of its own
# skips it (SKIP_PRECOMPILE_HEADERS), a library with such options builds its own (OWN_PCH).
set(RF_LIBRARY_PCH_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread>
  <utility> <vector>)
function(rf_ensure_library_pch)
  if(TARGET rf_library_pch)
    return()
  endif()
  add_library(rf_library_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/LibraryPch.cpp)
  rf_apply_sanitizer(rf_library_pch)
  target_precompile_headers(rf_library_pch PRIVATE ${RF_LIBRARY_PCH_HEADERS})
endfunction()

# rf_add_library(<name> [OWN_PCH] <sources...> [PCH <headers...>]): the static library of one
# folder. Include paths are rooted at the repository, so code includes "platform/win/String.h".
# OWN_PCH: the library precompiles the standard headers itself (a library built with -pthread
# defines _REENTRANT, which the shared header must not see); PCH adds headers of its own.
function(rf_add_library name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "PCH" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  rf_apply_sanitizer(${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    if(ARG_OWN_PCH OR ARG_PCH)
      target_precompile_headers(${name} PRIVATE ${RF_LIBRARY_PCH_HEADERS} ${ARG_PCH})
    else()
      rf_ensure_library_pch()
      target_precompile_headers(${name} REUSE_FROM rf_library_pch)
    endif()
  endif()
endfunction()

# rf_add_test(<name> [CASES_APART] SOURCES <files...> LIBS <libraries...>): one GoogleTest
# program, its suites registered with CTest one by one; CASES_APART registers each case, for a
# program of long cases that would otherwise run one after another.
# One precompiled header of the test framework and the standard library, shared by every test
# program: parsing them was about a fifth of each test source's compile time.
function(rf_ensure_test_pch)
  if(TARGET rf_test_pch)
    return()
  endif()
  # A program, so that its header is compiled position-independent the way the test programs are.
  add_executable(rf_test_pch ${CMAKE_SOURCE_DIR}/tests/TestPch.cpp)
  target_link_libraries(rf_test_pch PRIVATE GTest::gmock GTest::gtest)
  set_target_properties(rf_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/pch)
  target_compile_options(rf_test_pch PRIVATE -Og)
  rf_apply_sanitizer(rf_test_pch)
  target_precompile_headers(rf_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests/TestPch.h)
endfunction()

# Every test runs headless; a loaded machine may take longer than CMake's default 5 s to list a
# program's tests, which would fail the whole run before any test starts.
set(RF_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
set(RF_TEST_LIST_TIMEOUT 120)

include(${CMAKE_CURRENT_LIST_DIR}/TestPchHeaders.cmake)

# A test program compiles its sources a batch at a time, one translation unit each: the headers,
# inline functions and templates they share were most of each source's compile time. Off, each
# source compiles on its own, quicker for editing one file.
option(RF_UNITY_TESTS "Compile the test programs' sources in batches (unity build)" ON)
set(RF_UNITY_TESTS_BATCH 12 CACHE STRING "Sources in one batch of a test program's unity build")

function(rf_add_test name)
  # OWN_PCH: a program whose libraries make it position-independent the library way (Qt's -fPIC)
  # cannot use the shared precompiled header and compiles one of its own. A program with a list
  # of project headers in cmake/TestPchHeaders.cmake compiles its own with them.
  cmake_parse_arguments(ARG "OWN_PCH;CASES_APART" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # The C library first among the shared libraries: Qt WebEngine, on the line of every program
  # that uses the controls, also defines close(), and otherwise became the one that a test
  # program's close() binds to, loading its hundred libraries at each of the thousands of starts.
  # Not under a sanitizer, whose runtime must come before the C library to intercept it.
  if(NOT RF_SANITIZE)
    target_link_options(${name} PRIVATE
      "SHELL:-Wl,--push-state,--no-as-needed -l:libc.so.6 -Wl,--pop-state")
  endif()
  # The code under test is the libraries', built optimised; optimising the test sources
  # themselves, mostly expanded assertion macros, more than doubled the build's time.
  target_compile_options(${name} PRIVATE -Og)
  rf_apply_sanitizer(${name})
  if(ARG_OWN_PCH OR RF_TEST_PCH_${name})
    target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/TestPch.h
      ${RF_TEST_PCH_${name}})
  else()
    rf_ensure_test_pch()
    target_precompile_headers(${name} REUSE_FROM rf_test_pch)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(RF_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${RF_UNITY_TESTS_BATCH})
    # GCC takes a source included by the batch for a header, and a test of a fixture in an
    # anonymous namespace for a class that every includer would define differently; each source
    # is included once, so there is no such class.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # The sources that must not see the Windows types see neither the program's own header nor the
  # other sources of a batch.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    if(path IN_LIST RF_TEST_PCH_SKIP)
      if(RF_TEST_PCH_${name})
        set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(ARG_CASES_APART)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${RF_TEST_LIST_TIMEOUT}
      PROPERTIES ENVIRONMENT "${RF_TEST_ENVIRONMENT}")
  else()
    rf_add_test_suites(${name})
  endif()
endfunction()

# rf_add_test_suites(<program>): one CTest test per GoogleTest suite of the program, listed when
# CTest starts (after every build of the program), so that a program starts once a suite, not
# once a case.
function(rf_add_test_suites target)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(rf_exe [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS \"\${rf_exe}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS [==[${ctest_file}]==] OR \"\${rf_exe}\" IS_NEWER_THAN [==[${ctest_file}]==] OR
   [==[${CMAKE_SOURCE_DIR}/cmake/RfTestSuites.cmake]==] IS_NEWER_THAN [==[${ctest_file}]==] OR
   [==[${include_file}]==] IS_NEWER_THAN [==[${ctest_file}]==])
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
    -DRF_EXE=\${rf_exe}
    [==[-DRF_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==]
    [==[-DRF_ENVIRONMENT=${RF_TEST_ENVIRONMENT}]==]
    [==[-DRF_CTEST_FILE=${ctest_file}]==]
    -DRF_TIMEOUT=${RF_TEST_LIST_TIMEOUT}
    -P [==[${CMAKE_SOURCE_DIR}/cmake/RfTestSuites.cmake]==]
    RESULT_VARIABLE rf_listed)
  if(NOT rf_listed EQUAL 0)
    add_test(${target}_NOT_LISTED ${target}_NOT_LISTED)
    return()
  endif()
endif()
include([==[${ctest_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
