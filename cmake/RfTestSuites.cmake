# Run by CTest (script mode) before the tests: lists the GoogleTest program's tests and writes one
# CTest test per suite, one process with a filter of that suite. Starting a test program costs
# about a tenth of a second of loading its libraries; with a process per case that was most of
# the run's processor time.
# Inputs: RF_EXE, RF_WORKING_DIR, RF_ENVIRONMENT (a list), RF_CTEST_FILE, RF_TIMEOUT.
execute_process(
  COMMAND "${RF_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${RF_WORKING_DIR}"
  TIMEOUT ${RF_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${RF_EXE} failed (${result}):\n${listing}\n${errors}")
endif()

set(environment "")
foreach(item IN LISTS RF_ENVIRONMENT)
  string(APPEND environment " [==[${item}]==]")
endforeach()

# Parameter values printed after "#" may hold ";" or brackets, which CMake's lists would split
# or join on: only the part before it is kept.
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(suite_has_enabled FALSE)
set(suites_seen 0)
# A suite line ends with a dot (a typed or parameterised one carries "  # TypeParam = ..."); its
# tests follow, indented. Disabled tests (a name starting "DISABLED_", a suite's also after an
# instance's "/") are left out by the filter; a wholly disabled suite has no test of its own here. A suite's cost is its count of cases, so that a run without timings
# of its own starts the big suites first.
macro(rf_flush_suite)
  if(suite AND suite_has_enabled AND NOT suite MATCHES "(^|/)DISABLED_")
    string(APPEND script
      "add_test([=[${suite}]=] [==[${RF_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${RF_WORKING_DIR}]==]"
      " COST ${suite_cases} ENVIRONMENT${environment})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(next "${CMAKE_MATCH_1}") # the flush's own match would overwrite it
    rf_flush_suite()
    set(suite "${next}")
    set(suite_has_enabled FALSE)
    set(suite_cases 0)
    math(EXPR suites_seen "${suites_seen} + 1")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
    set(suite_has_enabled TRUE)
    math(EXPR suite_cases "${suite_cases} + 1")
  endif()
endforeach()
rf_flush_suite()
if(suites_seen EQUAL 0)
  message(FATAL_ERROR "${RF_EXE} listed no suite:\n${listing}")
endif()
# Written whole, then put in place: another CTest run in the tree may be reading the old one.
file(WRITE "${RF_CTEST_FILE}.tmp" "${script}")
file(RENAME "${RF_CTEST_FILE}.tmp" "${RF_CTEST_FILE}")
