# Script mode, run by ctest before it reads a unit test program's tests (the
# program's include file below does that when the program is newer than the
# list): asks the program for its tests and writes one ctest entry per suite,
# which runs the suite's tests in one process. A failing test is still named
# in the output; only the process start-up, which under the sanitizers costs
# more than most tests, is shared.
#
# Variables: TEST_EXECUTABLE, CTEST_FILE (written), TEST_LABEL, TEST_ENVIRONMENT
# (a ;-list of NAME=VALUE), TEST_WORKING_DIR, DISCOVERY_TIMEOUT (seconds).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE listing_errors
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  # An entry that fails names the program, instead of its tests going missing.
  file(WRITE "${CTEST_FILE}" "add_test([==[${TEST_EXECUTABLE}_lists_its_tests]==] \"${TEST_EXECUTABLE}\" --gtest_list_tests)\n")
  message(WARNING "${TEST_EXECUTABLE} --gtest_list_tests failed (${rc}): ${listing_errors}")
  return()
endif()

# A suite line has no leading space and ends with the dot (a typed suite adds
# "  # TypeParam = ..."); the test lines under it are indented.
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

# Named "<program>.<suite>": two programs may hold suites of one name.
get_filename_component(program "${TEST_EXECUTABLE}" NAME)
set(out "")
foreach(suite IN LISTS suites)
  set(name "${program}.${suite}")
  string(APPEND out "add_test([==[${name}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${TEST_LABEL}"
                    " WORKING_DIRECTORY \"${TEST_WORKING_DIR}\" ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${out}")
