# Registers one ctest test per test suite of a GoogleTest program: the program runs once per suite
# rather than once per test. Starting the program (Qt, the fonts, and under the sanitizers their
# shadow memory) costs more than most tests do, so this makes the whole run several times quicker;
# a failure still names its test in the output.
#
#   cmake -DTEST_EXECUTABLE=... -DOUT=... -DTIMEOUT=... [-DENVIRONMENT=...] [-DSERIAL=regex]
#         [-DSPLIT=regex] [-DLONG=regex] [-DHEAVY=regex] [-DVOIP_PORT=regex] -P add_suites.cmake
#
# The suites whose names match SERIAL run alone (RUN_SERIAL): those that load the machine on purpose
# (spinning processes of their own), a load that would otherwise fall on the real-time tests beside
# them.
# The suites whose names match SPLIT are long ones made of several long tests (real sound, the real
# program): each of their tests is a ctest test of its own, so that they run side by side instead of
# one after the other in one process, which would be the whole run's longest path.
# The suites whose names match LONG, and the split tests, start first: a fresh build directory has no
# timings yet, and ctest otherwise starts the suites with more tests first, which would leave a long
# single-test suite (a table of cases) to the end of the run.
# The suites whose names match HEAVY run several copies of the real program at once: they start
# before all others, and ctest counts each of them as 2 of its parallel places (PROCESSORS), so that
# fewer tests run beside them. (A test of more places than are free is left until enough are: it
# must come first, or the run's ends would find it alone.)
# The suites whose names match VOIP_PORT listen on the VoIP call's default port (a fixed number, as
# the program's own box has it): ctest runs no two of them at once (RESOURCE_LOCK), since the second
# could not listen there.
#
# Run after each link of the program; ctest includes OUT (the directory's TEST_INCLUDE_FILES).
cmake_minimum_required(VERSION 3.25)  # the policies of the project, in script mode too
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
# Above any suite's count of tests.
set(long_cost 10000)
# One ctest test: NAME runs the program with FILTER.
macro(add_one name filter cost serial)
  string(APPEND content
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} COST ${cost}")
  if(DEFINED HEAVY AND suite MATCHES "^(${HEAVY})$")
    string(APPEND content " PROCESSORS 2")
  endif()
  if(${serial})
    string(APPEND content " RUN_SERIAL TRUE")
  endif()
  if(DEFINED VOIP_PORT AND suite MATCHES "^(${VOIP_PORT})$")
    string(APPEND content " RESOURCE_LOCK voip_default_port")
  endif()
  if(DEFINED ENVIRONMENT)
    string(APPEND content " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND content ")\n")
endmacro()
foreach(i RANGE ${last})
  string(JSON suite GET "${listing}" testsuites ${i} name)
  string(JSON tests GET "${listing}" testsuites ${i} tests)
  set(serial FALSE)
  if(DEFINED SERIAL AND suite MATCHES "^(${SERIAL})$")
    set(serial TRUE)
  endif()
  if(DEFINED SPLIT AND suite MATCHES "^(${SPLIT})$")
    math(EXPR lastTest "${tests} - 1")
    foreach(j RANGE ${lastTest})
      string(JSON test GET "${listing}" testsuites ${i} testsuite ${j} name)
      add_one("${suite}.${test}" "${suite}.${test}" ${long_cost} ${serial})
    endforeach()
  elseif(DEFINED HEAVY AND suite MATCHES "^(${HEAVY})$")
    math(EXPR heavy_cost "2 * ${long_cost}")
    add_one("${suite}" "${suite}.*" ${heavy_cost} ${serial})
  elseif(DEFINED LONG AND suite MATCHES "^(${LONG})$")
    add_one("${suite}" "${suite}.*" ${long_cost} ${serial})
  else()
    # The suites with more tests start first.
    add_one("${suite}" "${suite}.*" ${tests} ${serial})
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
file(REMOVE "${json}")
