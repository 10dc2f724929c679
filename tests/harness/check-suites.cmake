# The harness itself: a probe program with one suite for each way a run can end is listed through
# cmake/SuiteTests.cmake, as every test program is, and run by CTest, without CI and with
# CI=true; each suite must be reported as the table below says. A failure that CTest reports as
# a skip, or a skip that passes in CI, fails this check.
#   cmake -D PROBE=<program> -D SUITES=<SuiteTests.cmake> -D WORK=<folder> -P check-suites.cmake
foreach(v PROBE SUITES WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check-suites: ${v} is not set")
  endif()
endforeach()

# suite, its report without CI, its report with CI=true
set(expected
  "SkipAndFail|Failed|Failed"
  "SkipOnly|Skipped|Failed"
  "FailThenSkip|Failed|Failed"
  "PassOnly|Passed|Passed")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -D EXE=${PROBE} -D OUT=${WORK}/probe_suites.cmake -D NAME=probe
                        -D WORKDIR=${WORK} -D "ENVS=QT_QPA_PLATFORM=offscreen" -D LABELS=harness -P ${SUITES}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check-suites: listing the probe's suites failed (${rc})")
endif()
file(READ ${WORK}/probe_suites.cmake listed)
if(listed MATCHES "DISABLED_")
  message(FATAL_ERROR "check-suites: a disabled suite is listed as a test:\n${listed}")
endif()
file(WRITE ${WORK}/CTestTestfile.cmake "include(\"${WORK}/probe_suites.cmake\")\n")

set(failures "")
foreach(ci OFF ON)
  if(ci)
    set(env CI=true)
    set(column 2)
  else()
    set(env --unset=CI)
    set(column 1)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} --output-on-failure
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    string(APPEND failures "CI=${ci}: ctest answered 0 for a run with failed suites\n")
  endif()
  foreach(row IN LISTS expected)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 suite)
    list(GET row ${column} want)
    # "1/4 Test #1: probe:SkipOnly .....***Skipped   0.01 sec"
    if(out MATCHES "Test +#[0-9]+: probe:${suite} \\.+ *(\\*\\*\\*)?([A-Za-z]+)")
      set(got ${CMAKE_MATCH_2})
    else()
      set(got "(not run)")
    endif()
    if(NOT got STREQUAL want)
      string(APPEND failures "CI=${ci}: probe:${suite} was reported ${got}, not ${want}\n")
    endif()
  endforeach()
  if(failures)
    string(APPEND failures "CTest's output (CI=${ci}):\n${out}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "check-suites:\n${failures}")
endif()
message(STATUS "check-suites: every suite of the probe was reported as expected")
