# Read by ctest before it runs anything (the tests folder's TEST_INCLUDE_FILES): lists the tests of
# one GoogleTest binary and adds them to ctest, each suite as one process. A process of the
# sanitizer build takes about a second to start and to check for leaks at its end, longer than most
# tests take to run; the suites named in ONE_PROCESS_PER_TEST play the engine for hundreds of frames
# a test, so each of their tests is a process of its own that ctest can put on any free core.
#
# Set by the including file: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILTER (a --gtest_filter, or
# empty for all), ONE_PROCESS_PER_TEST (suite names, or ALL), SECONDS_PER_TEST (suite:seconds pairs), LISTING (where the
# generated add_test calls are kept until the binary changes) and RESULTS_DIR (one GoogleTest XML
# report per process, for the slowest-tests table).
#
# Beside the listing, ${LISTING}.tests names the tests each process must report, one
# "<report file><tab><suite>.<test>" a line: tools/check_test_reports.py reads it after a run, so a
# process that ends before its tests do (a crash, an exit() in mid-suite) cannot pass unnoticed.

if(NOT EXISTS "${TEST_EXECUTABLE}")
  # Not built yet: ctest says so itself when it finds no tests.
  return()
endif()

# The listing is made again when the binary, this script or the settings above change.
set(settings "${TEST_FILTER}|${ONE_PROCESS_PER_TEST}|${SECONDS_PER_TEST}|${RESULTS_DIR}")
set(listed_settings "")
if(EXISTS "${LISTING}.settings")
  file(READ "${LISTING}.settings" listed_settings)
endif()
if(NOT EXISTS "${LISTING}" OR NOT EXISTS "${LISTING}.tests" OR "${TEST_EXECUTABLE}" IS_NEWER_THAN "${LISTING}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${LISTING}"
   OR NOT listed_settings STREQUAL settings)
  set(filter_arg "")
  if(TEST_FILTER)
    set(filter_arg "--gtest_filter=${TEST_FILTER}")
  endif()
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_arg}
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    OUTPUT_VARIABLE listed ERROR_VARIABLE listing_errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listed}\n${listing_errors}")
  endif()

  # Suite lines start at the margin and end in '.', test lines are indented; either may be followed
  # by a comment giving a parameter, which may hold anything (a ';' would split the list below).
  string(REPLACE ";" "," listed "${listed}")
  string(REGEX MATCHALL "[^\n]+" lines "${listed}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("tests_of_${suite}" "")
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^DISABLED_")
        list(APPEND "tests_of_${suite}" "${test}")
      endif()
    endif()
  endforeach()

  set(script "")
  set(expected "")
  # add_process(<name> <filter> <seconds> <suite> <test>...): one process running the tests the
  # filter names, which are <suite>.<test> for each test given.
  macro(add_process name filter seconds suite)
    string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" report "${name}")
    set(process_tests ${ARGN})
    list(LENGTH process_tests count)
    # Four times the estimate and ten minutes more: the estimates are rough, and a machine shared
    # with other builds slows every process several times over (a full run on one has seen six
    # quick tests take 208 s), yet a hung test is stopped minutes after its process should have
    # ended, not hours.
    math(EXPR cost "${count} * ${seconds}")
    math(EXPR timeout "${cost} * 4 + 600")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
      " [==[--gtest_output=xml:${RESULTS_DIR}/${report}.xml]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${timeout} COST ${cost})\n")
    foreach(one IN LISTS process_tests)
      string(APPEND expected "${report}.xml\t${suite}.${one}\n")
    endforeach()
  endmacro()

  foreach(suite IN LISTS suites)
    set(tests ${tests_of_${suite}})
    list(LENGTH tests count)
    if(count EQUAL 0)
      continue()
    endif()
    # The suite's own name, without the prefix of an instantiated parameterised suite.
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    # A rough count of seconds per test under the sanitizers, so that ctest starts the longest
    # processes first on a build that has no timings of its own yet.
    set(seconds 1)
    foreach(pair IN LISTS SECONDS_PER_TEST)
      if(pair MATCHES "^${bare}:([0-9]+)$")
        set(seconds ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(FIND ONE_PROCESS_PER_TEST "${bare}" solo)
    if(solo GREATER -1 OR ONE_PROCESS_PER_TEST STREQUAL "ALL")
      foreach(test IN LISTS tests)
        add_process("${suite}.${test}" "${suite}.${test}" ${seconds} "${suite}" "${test}")
      endforeach()
    else()
      add_process("${suite}" "${suite}.*" ${seconds} "${suite}" ${tests})
    endif()
  endforeach()
  file(WRITE "${LISTING}" "${script}")
  file(WRITE "${LISTING}.tests" "${expected}")
  file(WRITE "${LISTING}.settings" "${settings}")
endif()

include("${LISTING}")
