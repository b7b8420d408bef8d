# Script mode, run by ctest before it reads a test program's tests (the
# program's include file below does that when the program is newer than the
# list): asks the program for its tests and writes ctest entries that each run
# a few whole suites in one process. A failing test is still named in the
# output; only the process start-up, which under the sanitizers costs more than
# most tests, is shared. Suites are taken in the program's order and packed
# into one entry while it holds at most GROUP_TESTS tests (a larger suite is an
# entry of its own), so that entries stay short enough to spread over the
# cores.
#
# Variables: TEST_EXECUTABLE, CTEST_FILE (written), TEST_LABEL, TEST_ENVIRONMENT
# (a ;-list of NAME=VALUE), TEST_WORKING_DIR, DISCOVERY_TIMEOUT (seconds),
# GROUP_TESTS.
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
    set(suite "${CMAKE_MATCH_1}")
    if(NOT DEFINED count_${suite})
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    endif()
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

# Named "<program>.<Suite>" or "<program>.<Suite>+<Suite>...": two programs may
# hold suites of one name.
get_filename_component(program "${TEST_EXECUTABLE}" NAME)
set(out "")
set(group)
set(group_tests 0)
macro(write_group)
  if(group)
    list(JOIN group "+" joined)
    list(JOIN group ".*:" filter)
    set(name "${program}.${joined}")
    string(APPEND out "add_test([==[${name}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${filter}.*]==])\n")
    string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${TEST_LABEL}"
                      " WORKING_DIRECTORY \"${TEST_WORKING_DIR}\" ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
  endif()
  set(group)
  set(group_tests 0)
endmacro()
foreach(suite IN LISTS suites)
  math(EXPR with "${group_tests} + ${count_${suite}}")
  if(with GREATER GROUP_TESTS)
    write_group()
    set(with ${count_${suite}})
  endif()
  list(APPEND group "${suite}")
  set(group_tests ${with})
endforeach()
write_group()
file(WRITE "${CTEST_FILE}" "${out}")
