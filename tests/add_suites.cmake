# Registers one ctest test per test suite of a GoogleTest program: the program runs once per suite
# rather than once per test. Starting the program (Qt, the fonts, and under the sanitizers their
# shadow memory) costs more than most tests do, so this makes the whole run several times quicker;
# a failure still names its test in the output.
#
#   cmake -DTEST_EXECUTABLE=... -DOUT=... -DTIMEOUT=... [-DENVIRONMENT=...] [-DSERIAL=regex]
#         -P add_suites.cmake
#
# The suites whose names match SERIAL run alone (RUN_SERIAL): those that load the machine on purpose
# (spinning processes of their own), a load that would otherwise fall on the real-time tests beside
# them.
#
# Run after each link of the program; ctest includes OUT (the directory's TEST_INCLUDE_FILES).
set(json "${OUT}.json")
file(REMOVE "${json}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${json}"
  OUTPUT_QUIET
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${json}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result})")
endif()
file(READ "${json}" listing)
string(JSON suites LENGTH "${listing}" testsuites)
set(content "# Made by add_suites.cmake from ${TEST_EXECUTABLE}'s own list; do not edit.\n")
math(EXPR last "${suites} - 1")
foreach(i RANGE ${last})
  string(JSON suite GET "${listing}" testsuites ${i} name)
  string(JSON tests GET "${listing}" testsuites ${i} tests)
  # The longer suites start first (ctest's order before it has timings of its own).
  string(APPEND content
    "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${tests}")
  if(DEFINED SERIAL AND suite MATCHES "^(${SERIAL})$")
    string(APPEND content " RUN_SERIAL TRUE")
  endif()
  if(DEFINED ENVIRONMENT)
    string(APPEND content " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND content ")\n")
endforeach()
file(WRITE "${OUT}" "${content}")
file(REMOVE "${json}")
